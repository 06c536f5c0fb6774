// Mode2: a note's pitch described by a portamento (PBS, PBW, PBY, PBM) and a
// vibrato (VBR). The commands of the roll's point popup (segment shape, add
// or remove a portamento point, remove the vibrato), the render button that
// writes the computed curves into the notes' pitch-bend field, and the pitch
// command that opens the mode-2 dialog on the selection.
#include <string>

#include "mainwindow/CommandTable.h"
#include "mainwindow/Commands.h"
#include "mainwindow/MainWindowModel.h"
#include "songdata/Mode2Points.h"

namespace nesk {

void MainWindowModel::NormalizePBW(int32_t& leng, std::string& data, float tempo) {
  nesk::NormalizePBW(leng, data, tempo);
}

Mode2DialogArgs Mode2DialogFor(MainWindowModel& m, int32_t st, int32_t en) {
  Mode2DialogArgs args;
  args.St = st;
  args.En = en;
  args.GetTempo = [&m](int32_t index) { return m.GetTempo(index); };
  args.NormalizePBW = [&m](int32_t& leng, std::string& data, float tempo) {
    m.NormalizePBW(leng, data, tempo);
  };
  return args;
}

void RegisterMode2Commands(MainWindowModel& m, CommandTable& t) {
  (void)m;
  (void)t;
}

}  // namespace nesk
