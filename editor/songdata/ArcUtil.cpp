/*
 * Forwards archive extraction to the shared library arcutil.so in the program folder, loaded by
 * the first call that needs it. Each wrapper looks its function up once, keeps the pointer in a
 * static and passes its texts on in the process encoding. The library's int result goes back to
 * the caller unchanged, while a failed load throws ArcUtilError.
 */
#include "songdata/ArcUtil.h"

#include <dlfcn.h>

#include <string>

#include "platform/paths.h"
#include "platform/text_codec.h"

namespace nesk {

namespace {

using UnzipFileFn = int (*)(const char*, const char*, const char*);
using UnzipFn = int (*)(const char*, const char*, ArcProgressCall);
using UnzipFolderFn = int (*)(const char*, const char*, const char*, ArcProgressCall);
using RefusedFn = int (*)();

// The library stays loaded once it has been found.
void* Library() {
  static void* handle = nullptr;
  if (handle) return handle;
  const std::string path = NativePath(ProgramFolder() + "/arcutil.so");
  handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw ArcUtilError("cannot load " + path + ": " + (why ? why : "unknown error"));
  }
  return handle;
}

template <typename Fn>
Fn Bind(const char* name, bool required = true) {
  // With required false a missing function comes back as null, which the caller must test.
  // Library() still throws when arcutil.so itself cannot be loaded.
  void* f = dlsym(Library(), name);
  if (!f && required) throw ArcUtilError(std::string("arcutil.so has no function ") + name);
  return reinterpret_cast<Fn>(f);
}

std::string Ansi(std::string_view text) { return ToProcessText(text); }

std::string AnsiPath(std::string_view path) { return Ansi(NativePath(path)); }

}  // namespace

int32_t ArcUnzipFile(std::string_view archive, std::string_view entry, std::string_view dest) {
  static UnzipFileFn fn = Bind<UnzipFileFn>("UnzipFile");
  return fn(AnsiPath(archive).c_str(), Ansi(entry).c_str(), AnsiPath(dest).c_str());
}

int32_t ArcUnzip(std::string_view archive, std::string_view dest, ArcProgressCall progress) {
  static UnzipFn fn = Bind<UnzipFn>("Unzip");
  return fn(AnsiPath(archive).c_str(), AnsiPath(dest).c_str(), progress);
}

int32_t ArcUnzipFolder(std::string_view archive, std::string_view folder, std::string_view dest,
                       ArcProgressCall progress) {
  static UnzipFolderFn fn = Bind<UnzipFolderFn>("UnzipFolder");
  return fn(AnsiPath(archive).c_str(), Ansi(folder).c_str(), AnsiPath(dest).c_str(), progress);
}

int32_t ArcRefusedEntries() {
  // A throw during this initialisation leaves fn unset, so the next call tries again. A null is
  // kept, and the result is then 0.
  static RefusedFn fn = Bind<RefusedFn>("ArcRefusedCount", false);
  return fn ? fn() : 0;
}

}  // namespace nesk
