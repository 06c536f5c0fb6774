/*
 * Builds the messages for a file, program or library that could not be used. Each one fills the
 * path into a translatable template through GetMessageText, then adds the reason on a line of its
 * own.
 */
#include "services/FileMessages.h"

#include "platform/paths.h"
#include "services/Messages.h"

namespace nesk {
namespace {

// An empty reason adds no line break, so the message stays a single line.
std::string WithReason(std::string text, std::string_view reason) {
  if (!reason.empty()) text += "\r\n" + std::string(reason);
  return text;
}

}  // namespace

std::string CannotWriteText(std::string_view path, std::string_view reason) {
  return WithReason(GetMessageText("{1} に書き込めません。", NativePath(path)), reason);
}

std::string CannotReadText(std::string_view path, std::string_view reason) {
  return WithReason(GetMessageText("{1} を読み込めません。", NativePath(path)), reason);
}

std::string CannotStartText(std::string_view program, std::string_view reason) {
  return WithReason(GetMessageText("{1} を起動できません。", NativePath(program)), reason);
}

std::string CannotLoadText(std::string_view library, std::string_view reason) {
  return WithReason(GetMessageText("{1} を読み込めません。", NativePath(library)), reason);
}

}  // namespace nesk
