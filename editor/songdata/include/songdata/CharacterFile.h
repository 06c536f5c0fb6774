// A voice bank's profile: character.txt in the bank's folder (else
// "charactar.txt", else "charactor.txt"), in CP932.
#pragma once
#include <string>

namespace nesk {

struct CharacterProfile {
  std::string name;
  std::string image;
  std::string sample;
  std::string author;
  std::string web;
  std::string description;  // lines ended by CR LF
};

// Reads the profile of the bank in folder. Name and image start empty; the
// other fields keep what the caller passed, so a file that redirects with
// "alias=<folder>" adds the second file's values to the first's. The folder
// becomes the folder last read. A chain of redirections ends at the first
// folder already read.
void ReadCharacterTxt(std::string& folder, CharacterProfile& profile);

}  // namespace nesk
