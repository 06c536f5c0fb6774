// The list of installed voice banks: the sub-folders of the voice root that
// hold a bank, then the banks registered in the setting OtoList.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

class clsMap;

// Rebuilds the bank list and returns the number of banks. The voice root is
// the setting VoiceRoot, or the folder "voice" of the program folder.
int32_t ScanVoiceBanks();
// Reads one bank's profile (from parent + folderName) and appends it under a
// name not used yet ("N", then "N(2)", "N(3)", ...).
void AddVoiceBank(std::string_view parent, std::string_view folderName, std::string_view defaultName);

// The banks, one "name<TAB>folder<TAB>image<TAB>sample<TAB>author<TAB>web"
// text each, in scan order.
const std::vector<std::string>& VoiceBankList();
// Bank name to folder.
const clsMap& VoiceBankPaths();
// The voice root with its final backslash.
std::string VoiceRootFolder();

}  // namespace nesk
