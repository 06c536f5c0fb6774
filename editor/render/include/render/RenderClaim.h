// One render at a time into an output file, and the clean-up after a render
// whose editor was killed.
//
// A render claims its output for its whole length: an exclusive lock on a
// small record file in a private folder of this user (one record per output,
// named by a digest of the output's full path). The record says what the
// render has changed beside the output, so that whoever finds it unlocked
// (the render's editor is gone) can put things back: the old output moved
// aside is moved back, the wave tool's parts are deleted, and an output
// that did not exist before and is not a whole WAV is removed.
#pragma once
#include <string>

namespace nesk {

class OutputClaim {
 public:
  // Claims the output; Held() is false when another render holds it. A
  // record left by a killed render of the same output is cleaned up first.
  // Where no record can be kept (the folder cannot be made or is not this
  // user's own) the render goes on unclaimed: Held() is true.
  explicit OutputClaim(const std::string& output);
  // Removes the record: the render has put everything in order.
  ~OutputClaim();
  OutputClaim(const OutputClaim&) = delete;
  OutputClaim& operator=(const OutputClaim&) = delete;

  bool Held() const { return held_; }
  // What the render changes beside the output, recorded before it does so:
  // the old output is moved to aside (which does not exist before the move),
  // or (aside empty, fresh) there was no output before.
  void Record(const std::string& aside, bool fresh);

 private:
  std::string output_;
  std::string record_;
  int fd_ = -1;
  bool held_ = false;
};

// The folder of the records: "nesk-renders.<user id>" in TempBaseFolder().
// Tests may set another.
std::string RenderClaimFolder();
void SetRenderClaimFolder(std::string folder);

// Cleans up after every render whose record is left unlocked (its editor was
// killed part-way). Called at start-up. Gives how many were cleaned up.
int RecoverKilledRenders();

}  // namespace nesk
