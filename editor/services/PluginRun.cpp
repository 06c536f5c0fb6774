/*
 * Hands a text to a plug-in program and takes its answer back through a temp file. The text is
 * written out, the program started with the file's path and waited for, and the file then read and
 * deleted. An empty result means there is nothing to apply: the user abandoned the plug-in, it did
 * not start, or it left the text unchanged.
 */
#include "services/PluginRun.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/paths.h"
#include "services/FileMessages.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "services/ProcessRunner.h"

namespace nesk {

namespace {

// Waits for the plug-in in 100 ms slices, letting events through; true when
// the user abandoned it (AbortRequested) before it ended.
bool WaitForPlugin(int32_t pid, WaitEvents& events) {
  ProcessHandle process = ProcessHandle::Open(pid);
  // A process that cannot be opened counts as ended, so the file is read at once.
  if (!process.valid()) return false;
  WaitResult r;
  do {
    r = process.Wait(100);
    events.LetEventsThrough();
  } while (AbortRequested == 0 && r == WaitResult::TimedOut);
  // If the plug-in ended in the same slice in which the abort came, its result is still used.
  return r == WaitResult::TimedOut;
}

std::string ExchangeResult(std::string& path, std::string_view exchangeText, bool abandoned) {
  if (abandoned) {
    // Whatever the plug-in has written so far is not a result.
    DeleteFile(path);
    return {};
  }
  std::string text = ReadWholeText(path);
  DeleteFile(path);
  // ReadWholeText ends each line in "\r\n", so an untouched file is recognised only if
  // exchangeText has that form too.
  return text == exchangeText ? std::string() : text;
}

}  // namespace

std::string WriteTempText(std::string_view tempDir, std::string_view text) {
  // The 4 is the length of ".tmp", which mkstemps keeps while it fills in the X's inside this very
  // string.
  std::string path = NativePath(tempDir) + "/tmpXXXXXX.tmp";
  int fd = mkstemps(path.data(), 4);
  // No file was made: the folder is what could not be written to.
  if (fd < 0) throw std::runtime_error(CannotWriteText(tempDir, std::strerror(errno)));
  std::string bytes = Utf8ToCp932(text);
  size_t done = 0;
  // write may take fewer bytes than it is given, so it is repeated until all are out.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      // Saved before close and unlink can change errno. A write of zero bytes sets no errno and is
      // reported as a full disk.
      const int err = n < 0 ? errno : ENOSPC;
      close(fd);
      unlink(path.c_str());
      throw std::runtime_error(CannotWriteText(path, std::strerror(err)));
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return path;
}

std::string ReadWholeText(std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) throw std::runtime_error(CannotReadText(path));
  std::string text = Cp932ToUtf8(bytes);
  std::string out;
  out.reserve(text.size() + 2);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    out.append(text, start, end - start);
    out += "\r\n";
    // Takes "\r\n" as one break; otherwise "a\r\nb" would gain an empty line in the middle.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return out;
}

std::string ShellExecuteAndExchange(std::string& programPath, std::string_view exchangeText,
                                    std::string& folder, std::string_view tempDir, WaitEvents& events) {
  (void)folder;
  std::string path = WriteTempText(tempDir, exchangeText);
  std::string program = programPath;
  // Outer quotes come off a copy, because the command line below adds its own; the caller's
  // programPath stays as it was.
  if (program.size() >= 2 && program.front() == '"' && program.back() == '"') {
    program = program.substr(1, program.size() - 2);
  }
  bool abandoned = false;
  try {
    int32_t pid = StartCommandLine("\"" + program + "\" " + path, 10);
    abandoned = WaitForPlugin(pid, events);
  } catch (const ProcessStartError&) {
    // Not started: nothing to wait for; the untouched file is read back.
  }
  return ExchangeResult(path, exchangeText, abandoned);
}

std::string CreateProcessAndExchange(std::string& programPath, std::string_view exchangeText,
                                     std::string& folder, std::string_view tempDir, WaitEvents& events) {
  std::string path = WriteTempText(tempDir, exchangeText);
  // Changes the caller's string, which keeps the quotes after the call.
  if (programPath.empty() || programPath.front() != '"') programPath = "\"" + programPath + "\"";
  bool abandoned = false;
  try {
    int32_t pid = StartCommandLine(programPath + " \"" + path + "\"", 10, folder, true);
    abandoned = WaitForPlugin(pid, events);
  } catch (const ProcessStartError&) {
  }
  return ExchangeResult(path, exchangeText, abandoned);
}

}  // namespace nesk
