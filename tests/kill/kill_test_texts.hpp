#pragma once

#include <string>

// The two note texts the saver alternates between: different lengths and bytes, so any
// truncated or mixed state differs from both.
inline std::string old_note_text() { return "# old\n\n" + std::string(96 * 1024, 'o') + "\nend old\n"; }
inline std::string new_note_text() { return "# 新\n\n" + std::string(160 * 1024, 'n') + "\nend new\n"; }
