// Writing the keyword file velmora.toml: the text of a file holding a run's settings, every key with
// the comment on its group of keys (meaning and unit), and the settings of the template that
// velmora init writes.
#pragma once

#include "core/inputs.hpp"

#include <string>
#include <vector>

namespace velmora {

// The text of a keyword file holding `settings` (LF line ends): the opening comment, with `notes`
// after it as comment lines, then every section with its keys and their comments. Keys that only
// serve a switch that is off (the reduced search's half-widths, the stored table's wavelength
// range) are left out when they are 0, the value they take when absent. The advanced switches are
// written as read: settings with adv other than 1 should have them off.
std::string keywordtext(const Settings& settings, const std::vector<std::string>& notes = {});

// The settings of the template that velmora init writes: the bundled example's search (a droplet
// of about 5 um radius seen between 600 and 650 nm), results under the base name "results".
Settings templatesettings();

} // namespace velmora
