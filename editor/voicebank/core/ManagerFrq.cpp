/*
 * Ties the entry list m_ to the frequency table editor, the table generator and the resampler runs
 * behind frq_. The commands turn the selected rows into sample paths, have tables edited or made,
 * then read a table back before marking its row as having one. InitPressCount is shared between
 * the commands and opens the generator after a run of equal answers. The remaining methods rescan
 * a voice folder, start the parameter estimate, or name a folder or sample for the caller to open
 * or play.
 */
#include "voicebank/ManagerFrq.h"

#include <filesystem>

#include "platform/paths.h"
#include "render/RenderCache.h"
#include "services/Instance.h"
#include "songdata/FreqTableFile.h"

namespace nesk {
namespace fs = std::filesystem;

namespace {

// The folder's canonical path when it lies inside (or is) the voice folder.
std::string InsideVoiceFolder(const std::string& folder, const std::string& voiceFolder) {
  if (folder.empty() || voiceFolder.empty()) return {};
  std::error_code ec;
  // Canonical paths resolve links and "..", so a link inside the voice folder that leads elsewhere
  // does not count as inside.
  const fs::path root = fs::canonical(FsPath(voiceFolder), ec);
  if (ec) return {};
  const fs::path p = fs::canonical(FsPath(folder), ec);
  if (ec || !fs::is_directory(p, ec)) return {};
  const std::string r = root.string(), s = p.string();
  // The added slash keeps "/v/bank2" from passing as a part of "/v/bank".
  if (s == r || s.rfind(r + "/", 0) == 0) return s;
  return {};
}

}  // namespace

ProcessArgs FrqTableRun(const std::string& resampler, const std::string& samplePath, const std::string& output) {
  return {resampler, samplePath, output, "100", "100", "GN", "0", "100"};
}

bool FrqTableReadable(const std::string& samplePath) {
  if (samplePath.empty()) return false;  // a row outside the bank has no table
  FrqHeader header;
  std::vector<double> values;
  return ReadFrqFile(header, values, samplePath);
}

void ManagerFrq::cmdFreqList() {
  const int32_t i = m_.SelectedIndex();
  if (i >= 0) {
    const std::string name = m_.Row(i).name();
    const std::string sample = m_.SamplePathOf(i);
    if (!sample.empty() && frq_.EditFrequencyTable(sample)) {
      const size_t dot = name.rfind('.');
      // Cached renders go only when the editor reports a change by returning true. The cache name
      // is the row's name without its last extension: "a.b.wav" gives "a.b".
      DeleteSampleCache(m_.CacheDir, dot == std::string::npos ? name : name.substr(0, dot));
    }
  }
  m_.InitPressCount = 0;
}

// Remakes the tables of the selected rows. In single selection InitPressCount counts equal answers
// in a row, upwards for OK and downwards for Cancel, and a change of answer brings it back to 0.
// After ten equal answers the next press opens the generator instead of asking.
void ManagerFrq::cmdDeleteFreqList() {
  if (m_.InitPressCount >= 10 || m_.InitPressCount <= -10) {
    m_.InitPressCount = 0;
    frq_.OpenFrequencyGenerator(m_.otoFolder);
    return;
  }
  if (!m_.MultiSelect()) {
    const int32_t i = m_.SelectedIndex();
    if (i < 0) return;
    const std::string name = m_.Row(i).name();
    if (ui_.AskOkCancel("「" + name + "」の周波数表を再作成します。", ManagerIcon::Warning)) {
      frq_.SetInitButtonEnabled(false);
      // The path is empty for a row outside the bank and the file may be missing; the run is then
      // left out, but the press still counts.
      const std::string sample = m_.SamplePathOf(i);
      if (FileExists(sample)) {
        frq_.RunTableJobs({FrqTableRun(ResamplerProgram(), sample)});
        // Marked only when the resampler really left a table behind.
        if (FrqTableReadable(sample)) {
          m_.Boxes.cmdFreqListEnabled = true;
          m_.Row(i).Cells[kColFrq] = std::string(kFrqMark);
          // Renders made with the old table no longer fit the new one.
          m_.DeleteRowCache(i);
        } else {
          m_.RefreshFrqMark(i);
        }
      }
      frq_.SetInitButtonEnabled(true);
      m_.InitPressCount = m_.InitPressCount < 0 ? 0 : m_.InitPressCount + 1;
    } else {
      m_.InitPressCount = m_.InitPressCount > 0 ? 0 : m_.InitPressCount - 1;
    }
    return;
  }
  if (!ui_.AskOkCancel("選択したエントリの周波数表を再作成します。", ManagerIcon::Warning)) return;
  frq_.SetInitButtonEnabled(false);
  const std::vector<int32_t> rows = m_.SelectedRows();
  // The runs are collected first and handed over in one call; rows whose sample file is missing
  // add none.
  std::vector<ProcessArgs> runs;
  for (int32_t i : rows) {
    const std::string sample = m_.SamplePathOf(i);
    if (FileExists(sample)) runs.push_back(FrqTableRun(ResamplerProgram(), sample));
  }
  if (!runs.empty()) frq_.RunTableJobs(runs);
  for (int32_t i : rows) {
    // A row whose table cannot be read keeps the mark it had.
    if (FrqTableReadable(m_.SamplePathOf(i))) m_.Row(i).Cells[kColFrq] = std::string(kFrqMark);
  }
  frq_.SetInitButtonEnabled(true);
}

void ManagerFrq::Label18DoubleClick() {
  m_.InitPressCount = 0;
  frq_.OpenFrequencyGenerator(m_.otoFolder);
}

// The sound goes to a scratch file in the per-instance folder. Success means that a table can be
// read afterwards, whether it is new or was there before.
bool ManagerFrq::MakeFrequencyTable(const std::string& rowText) {
  const std::string sample = m_.SamplePathOfName(rowText);
  if (!FileExists(sample)) return false;
  frq_.RunTableJobs({FrqTableRun(ResamplerProgram(), sample, TempDir() + "/temp.wav")});
  return FrqTableReadable(sample);
}

void ManagerFrq::mnReload() {
  if (!ui_.AskOkCancel("原音フォルダから設定を読み直します。\u3000", ManagerIcon::Warning)) return;
  const std::string file = m_.otoFolder + "\\oto.ini";
  m_.ScanVoiceFolder(&file);
}

// Asks only when the file lies in another folder than the one on display; a refusal leaves the
// list and the press counter alone.
void ManagerFrq::OpenSettingsFile(const std::string& chosen) {
  if (NativePath(FolderPart(chosen)) != NativePath(m_.otoFolder) &&
      !ui_.AskOkCancel("現在表示されているものとは違うフォルダの設定ファイルです。そのまま読み込みますか？",
                       ManagerIcon::Warning)) {
    return;
  }
  m_.ScanVoiceFolder(&chosen);
  m_.InitPressCount = 0;
}

void ManagerFrq::OpenOtherVoice(const std::string& chosenSample) {
  // Set before the scan, because the path of the settings file is built from it.
  m_.otoFolder = FolderPart(chosenSample);
  const std::string file = m_.otoFolder + "\\oto.ini";
  m_.ScanVoiceFolder(&file);
  m_.InitPressCount = 0;
}

// One selected row gives its sample's folder, anything else the folder in txtOtoPath. Either must
// lie inside the voice folder, otherwise the result is empty.
std::string ManagerFrq::FolderToOpen() const {
  const int32_t i = m_.SelectedIndex();
  if (!m_.MultiSelect() && i >= 0) return InsideVoiceFolder(FolderPart(m_.SamplePathOf(i)), m_.otoFolder);
  if (!DirectoryExists(m_.txtOtoPath)) return {};
  return InsideVoiceFolder(m_.txtOtoPath, m_.otoFolder);
}

std::string ManagerFrq::SampleToPlay() const {
  const int32_t i = m_.SelectedIndex();
  if (i < 0) return {};
  const std::string sample = m_.SamplePathOf(i);
  return FileExists(sample) ? sample : std::string();
}

void ManagerFrq::Estimate(const std::function<EstimateHost::CreateAnswer(const std::string&)>& ask,
                          const std::function<void(int32_t)>& shown) {
  // The host lives only for this call and the estimate runs to its end within it.
  ManagerEstimateHost host(m_, ui_, *this, ask, shown);
  EstimateParameters(host);
}

}  // namespace nesk
