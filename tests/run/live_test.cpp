// The follow of a folder of spectra, one file per frame: a frame's peaks come once a file of a later
// frame is there or the folder has been quiet, and they are the peaks of the whole folder read at once.
#include "core/errors.hpp"
#include "run/live.hpp"
#include "spectra/findpeaks.hpp"
#include "spectra/spectra.hpp"

#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace velmora {
namespace {

namespace fs = std::filesystem;

const fs::path small = fs::path(VELMORA_TEST_DATA) / "spectra" / "small";

TEST(FollowedSpectraFolder, FramesCompleteAsLaterFilesArriveOrTheFolderIsQuiet) {
    testing::TempDir folder;
    FollowOptions options;
    options.quiettime = 0.2;
    options.pollinterval = 0.05;
    FollowedSpectraFolder source(folder.path().string(), PeakOptions{}, options, 1);
    const PeakList whole = findpeaks(readspectra(small.string()), PeakOptions{}, 1);

    PeakList found;
    const auto add = [&](const FrameSource::Complete& complete) {
        for (std::size_t i = 0; i < complete.peaks.frame.size(); ++i) {
            found.frame.push_back(complete.peaks.frame[i]);
            found.wavelength.push_back(complete.peaks.wavelength[i]);
        }
        return std::set<int>(complete.peaks.frame.begin(), complete.peaks.frame.end());
    };
    FrameSource::Complete complete;
    fs::copy_file(small / "frame_0004.txt", folder.path() / "frame_0004.txt");
    // Frames 1 to 3 have no file; frame 4 may still be written.
    complete = source.look();
    EXPECT_EQ(complete.upto, 3);
    EXPECT_TRUE(complete.peaks.frame.empty());
    fs::copy_file(small / "frame_0007.txt", folder.path() / "frame_0007.txt");
    complete = source.look();
    EXPECT_EQ(complete.upto, 6);
    EXPECT_EQ(add(complete), std::set<int>{4});
    fs::copy_file(small / "frame_0009.txt", folder.path() / "frame_0009.txt");
    EXPECT_EQ(add(source.look()), std::set<int>{7});
    // Frame 9 is complete once nothing has changed for the quiet time.
    for (int looks = 0; complete.upto < 9 && looks < 200; ++looks) {
        source.watch().wait(std::max(source.quietleft(), 0.0));
        complete = source.look();
        add(complete);
    }
    EXPECT_EQ(complete.upto, 9);
    EXPECT_EQ(found.frame, whole.frame);
    EXPECT_EQ(found.wavelength, whole.wavelength);

    // A file of a frame already analysed ends the follow.
    fs::copy_file(small / "frame_0004.txt", folder.path() / "frame_0005.txt");
    EXPECT_THROW(source.look(), InputOutputError);
}

} // namespace
} // namespace velmora
