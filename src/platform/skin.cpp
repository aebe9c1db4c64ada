#include "platform/skin.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/dispatch.h"
#include "platform/module.h"
#include "platform/ui_backend.h"

namespace platform {
namespace {

// A style sheet of a few kilobytes; anything near this is not one.
constexpr std::size_t kMaxSkinBytes = 4u << 20;

class SkinComponent : public DispatchComponent {
 public:
  bool Invoke(int dispatchId, std::span<const DispatchArg> args) override {
    switch (dispatchId) {
      case kSkinInit:
      case kSkinEnable:
        return args.size() == 1 && std::holds_alternative<std::int32_t>(args[0]);
      case kSkinLoad:
        return args.size() == 1 && std::holds_alternative<std::string>(args[0]) &&
               Load(std::get<std::string>(args[0]));
      case kSkinApply:
        return Apply();
      default:
        return false;
    }
  }

 private:
  bool Load(const std::string& name) {
    const std::string path = FindSkinFile(name);
    if (path.empty()) return false;
    // Read with the C library's stdio: the C++ streams would set up their
    // locale machinery for this one read, resident for the program's life.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    std::string text;
    char chunk[16384];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
      if (text.size() + got > kMaxSkinBytes) return false;
      text.append(chunk, got);
    }
    if (std::ferror(file.get())) return false;
    sheet_ = std::move(text);
    return true;
  }

  // Without a loaded skin the windows keep the system's look.
  bool Apply() {
    if (sheet_.empty()) return false;
    ui::CurrentBackend().ApplyStyleSheet(sheet_);
    return true;
  }

  std::string sheet_;
};

}  // namespace

void RegisterSkinComponent() {
  RegisterComponent(kSkinProgId, [] { return std::make_unique<SkinComponent>(); });
}

std::string FindSkinFile(const std::string& name) {
  namespace fs = std::filesystem;
  if (name.empty()) return {};
  std::error_code ec;
  const fs::path module = ModuleFileName();
  for (const fs::path& folder : {module.parent_path(), fs::path(CurrentDirectory())}) {
    if (folder.empty()) continue;
    const fs::path candidate = folder / name;
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

}  // namespace platform
