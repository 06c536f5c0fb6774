// The note copy buffer: copies of notes taken by Copy and Cut, read by Paste.
// It is independent of later edits of the song.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nesk {

struct CopyBuffer {
  std::vector<int32_t> ClipNotes;
  std::vector<int32_t> ClipLengs;
  std::vector<std::string> ClipWords;
  std::vector<std::string> ClipDatas;
  int32_t ClipCount = 0;  // 0 when empty

  void Clear() {
    ClipNotes.clear();
    ClipLengs.clear();
    ClipWords.clear();
    ClipDatas.clear();
    ClipCount = 0;
  }
};

}  // namespace nesk
