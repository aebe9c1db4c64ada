// The skin component: turns a skin file (a style sheet) into the look of the
// program's windows.
#pragma once
#include <string>

namespace platform {

inline constexpr const char* kSkinProgId = "SkinCrafter.SCSkin3";

// Method ids the component answers.
inline constexpr int kSkinInit = 17;       // one integer; accepted
inline constexpr int kSkinEnable = 1;      // one integer; accepted
inline constexpr int kSkinLoad = 2;        // the skin file's name
inline constexpr int kSkinApply = 18;      // applies the loaded skin to every window

// Registers the component under kSkinProgId.
void RegisterSkinComponent();

// Where a skin file of this name is found: next to the executable, then in
// the current folder; empty when neither holds it.
std::string FindSkinFile(const std::string& name);

}  // namespace platform
