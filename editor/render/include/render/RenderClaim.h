// One render at a time into an output file, and the clean-up after a render
// whose editor was killed.
//
// A render claims its output for its whole length: an exclusive lock on a
// small record file beside the output ("<output>.claim", in the folder where
// the old output is set aside), so that every editor writing that file finds
// it, whatever its temporary folder, and it outlives a restart. The record
// says what the render has changed beside the output, so that whoever finds
// it unlocked (the render's editor is gone) can put things back: the old
// output moved aside is moved back, the wave tool's parts and the render's
// scratch files beside the output are deleted, and a new output that the
// render wrote (the very file: device, inode, size and time) and that is not
// a whole WAV is removed. The old output goes back only where the output's
// name is free or holds the render's own file: a file put there since the
// render was killed stays, and the old output is kept beside it under a name
// the user is told. A record whose putting back fails stays for the next
// start to try again.
//
// The record is on the disk before each step it tells of: it appears with
// its first lines already written, each later line is added and synced
// before the step it tells of is taken, and a line that cannot be written
// whole is taken back. A kill at any moment leaves either no record or one
// of whole lines.
//
// An output that is a symbolic link stands for the file the link names: that
// file is claimed, set aside, written and put back; the link stays as it is.
// Such a link is followed only where the kernel would follow it for this
// user in a sticky folder open to all, and only to a WAV file that exists.
//
// Each held record is also listed in a folder of this user's (RenderIndexFolder)
// so that a start-up finds records left anywhere.
//
// A record is this user's when its owner is the user's id or the owner the
// volume gives the user's own new files in its folder (a FAT or CIFS volume
// mounted with a fixed owner, an owner-mapping FUSE mount show another).
#pragma once
#include <string>
#include <vector>

namespace nesk {

// The link at path, or at a hop of its chain, that this user may not follow
// by the rule above (another user's link in a sticky folder open to all);
// "" when path is no link or every hop may be followed.
std::string LinkNotFollowedAt(const std::string& path);

class OutputClaim {
 public:
  enum class State {
    Held,         // the render may go on
    Busy,         // another render holds the output
    NoRecord,     // a file at the record's name is no record of this user's: render nothing
    Unwritable,   // no record can be written beside the output: render nothing
    LinkRefused,  // the output is reached through a link this user may not follow
    NotWave,      // the output is a link to something other than a WAV file (or a new one)
  };

  // Claims the output. A record left by a killed render of the same file is
  // cleaned up first.
  explicit OutputClaim(const std::string& output);
  // Release().
  ~OutputClaim();
  OutputClaim(const OutputClaim&) = delete;
  OutputClaim& operator=(const OutputClaim&) = delete;

  State state() const { return state_; }
  bool Held() const { return state_ == State::Held; }
  // With NoRecord: the record's path. With NoRecord, Unwritable, or a
  // record that could not be added to: why, as the system says it.
  const std::string& RecordPath() const { return record_; }
  const std::string& Why() const { return why_; }
  // With LinkRefused: the link not followed. With NotWave: the output.
  const std::string& Link() const { return link_; }
  // The file the render writes: the output as given, or, when it is a
  // symbolic link, the file the link names (absolute).
  const std::string& Target() const { return target_; }
  // Target() as an absolute path with its folder's links resolved: the
  // spelling the record uses, to be used for the old output's aside name.
  std::string File() const;
  // The folder of File().
  std::string Folder() const;

  // What the render changes beside the output, recorded before it does so:
  // the old output is moved to aside (which does not exist before the move),
  // or (aside empty, fresh) there was no output before. False (Why() says
  // why) when it cannot be recorded: the step must not be taken.
  [[nodiscard]] bool Record(const std::string& aside, bool fresh);
  // Records the file now at Target() as the one this render wrote; false as
  // Record.
  [[nodiscard]] bool RecordWritten();
  // Removes the record: the render has put everything in order.
  void Release();
  // What the user is told about a record left by a killed render that the
  // claim cleaned up (an old output kept beside a newer file).
  const std::vector<std::string>& Notices() const { return notices_; }

 private:
  bool Append(const std::string& lines);
  void ListRecord() const;
  void UnlistUnlessHeld() const;
  State TakeLeftRecord();

  std::string target_;
  std::string record_;
  std::string link_;
  std::string why_;
  std::vector<std::string> notices_;
  int fd_ = -1;
  State state_ = State::NoRecord;
};

// A render that deletes its output before it writes it (the batch): an
// output that exists is set aside under a new name until the render has
// ended, and put back unless the render made a whole new one. The claim
// records each move before it is made, so that a start after a killed render
// puts the old output back.
class OutputSetAside {
 public:
  explicit OutputSetAside(OutputClaim& claim);
  ~OutputSetAside() { Finish(false); }
  OutputSetAside(const OutputSetAside&) = delete;
  OutputSetAside& operator=(const OutputSetAside&) = delete;
  // False when the claim could not record a step: the render must stop (the
  // old output is where it was).
  bool Recorded() const { return recorded_; }
  // made: the render wrote a whole new output. Otherwise whatever it left at
  // a name that was free before it (the wave tool's parts joined by its
  // copy, a song cut short) goes, and an old output comes back.
  void Finish(bool made);

 private:
  std::string output_;
  std::string aside_;
  bool recorded_ = true;
  bool fresh_ = false;  // there was no output before the render
};

// Whether the file at path is a whole WAV holding samples: a song made whole.
bool IsWholeSong(const std::string& path);

// The folder listing the held records: "nesk/renders" in the user's state
// folder ($XDG_STATE_HOME, else ~/.local/state). Tests may set another.
std::string RenderIndexFolder();
void SetRenderIndexFolder(std::string folder);

// Cleans up after every listed render whose record is left unlocked (its
// editor was killed part-way), and removes the list's scratch files that no
// editor holds. Called at start-up. Gives how many were cleaned up; notices
// gets what the user is to be told (an old output kept beside a newer file,
// one that could not be put back, a record that cannot be judged).
int RecoverKilledRenders(std::vector<std::string>* notices = nullptr);

}  // namespace nesk
