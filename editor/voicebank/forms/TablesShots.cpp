/*
 * Fills the frequency table editor, the batch generator and its progress window with sample data
 * and hands each to the caller's save function. The data lies in a temporary directory, which
 * QTemporaryDir removes when the function returns.
 */
#include "voicebank/forms/TablesShots.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cmath>

#include "voicebank/forms/frmEditFreqList.h"
#include "voicebank/forms/frmFreqGen.h"
#include "voicebank/forms/EditFreqListNames.h"
#include "voicebank/forms/FreqGenNames.h"

namespace nesk {

void SaveFrequencyTableShots(QWidget* owner, const std::function<void(QWidget*, const QString&)>& save) {
  QTemporaryDir dir;
  const std::string sample = dir.path().toStdString() + "/か.wav";
  // A sung "ka": a short unvoiced onset, then 220 Hz with a slow vibrato.
  FrqHeader header;
  header.freq_avg = 220.0;
  header.length = 90;
  std::vector<double> values;
  // Each frame adds two values, frequency and then amplitude, so 90 frames give 180 numbers. The
  // vibrato is 0.3 semitone each way, about 216.2 to 223.9 Hz, and the amplitude falls from 8360
  // at frame 8 to 1880 at frame 89.
  for (int i = 0; i < header.length; ++i) {
    const bool voiced = i >= 8 && i < 84;
    values.push_back(voiced ? 220.0 * std::pow(2.0, 0.3 * std::sin(i / 6.0) / 12) : 55.0);
    values.push_back(i < 3 ? 40.0 : i < 8 ? 2500.0 : 9000.0 - 80.0 * i);
  }
  WriteFrqFile(header, values, sample);
  {
    FrqEditorModel model;
    model.Load(sample);
    frmEditFreqList editor(model, owner);
    auto* list = editor.findChild<QListWidget*>(edit_freq_list_names::kFrameList);
    list->setCurrentRow(12);
    list->item(13)->setSelected(true);
    list->item(14)->setSelected(true);
    // Selecting rows in code does not emit itemClicked, so the box is filled by hand.
    editor.findChild<QLineEdit*>(edit_freq_list_names::kFrequencyBox)->setText(list->item(12)->text());
    save(&editor, editor.objectName());
  }
  {
    frmFreqGen gen(dir.path().toStdString(), owner);
    gen.findChild<QRadioButton*>(freq_gen_names::kUpdateAfterDeleteOption)->setChecked(true);
    save(&gen, gen.objectName());
  }
  {
    FrqPlan plan;
    plan.runs = {{"/bin/true", dir.path().toStdString() + "\\あ.wav"}};
    // Created with new because the window deletes itself on close.
    auto* run = new frmFreqGenRun(plan, false);
    save(run, run->objectName());
    run->close();
  }
}

}  // namespace nesk
