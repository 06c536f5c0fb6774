// Messages about files and programs for the user, in the message table's
// language, with the system's reason (when there is one) on a line of its
// own after them.
#pragma once
#include <string>
#include <string_view>

namespace nesk {

std::string CannotWriteText(std::string_view path, std::string_view reason = {});
std::string CannotReadText(std::string_view path, std::string_view reason = {});
std::string CannotStartText(std::string_view program, std::string_view reason = {});
std::string CannotLoadText(std::string_view library, std::string_view reason = {});

}  // namespace nesk
