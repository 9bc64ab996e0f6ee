// Writing a folder's keyword configuration "velmora.toml": the commented template with an example
// value for every setting, or the equivalent of the legacy parameter files in the folder. Neither
// ever replaces an existing file.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// What was written, and what the user should know about it.
struct WrittenConfiguration {
    std::string file;               // the keyword file written
    std::vector<std::string> notes; // remarks of the conversion, also in the file's opening comment
    bool legacybeside = false;      // the folder holds parameters.in as well
};

// Writes the template (keywordtext of templatesettings) as velmora.toml into `folder`, creating the
// folder when it does not exist. Refuses, with an InputOutputError naming the file, when velmora.toml
// is already there.
WrittenConfiguration writetemplate(const std::string& folder);

// Reads parameters.in (and advanced.in when parameters.in asks for it) in `folder`, checks the
// settings as a run does before it reads the peak list, and writes velmora.toml beside them with the
// same settings, so that a run from either gives the same results: byte for byte, or within 1e-12
// where the reference wavelength lambda0, a wavelength in the medium, becomes the vacuum wavelength
// reference_vacuum_wavelength (written with 17 significant digits). Settings the keyword file does
// not carry over as they are are reported in notes:
// - adv other than 1: advanced.in is not read and every option is off, as in the legacy run;
// - a negative lambda0 other than -1 (written as -1, of the same meaning), or a positive one that
//   has no vacuum wavelength in the medium (kept on the medium's scale as reference_wavelength);
// - a base name of more than 96 characters: the legacy run cuts its results files' names to 100
//   and 115 characters, the keyword file's run never cuts them.
// The written text is read back and compared with the settings before the file is created. Read
// errors, refused settings and an existing velmora.toml throw InputOutputError naming the file.
WrittenConfiguration convertlegacy(const std::string& folder);

} // namespace velmora
