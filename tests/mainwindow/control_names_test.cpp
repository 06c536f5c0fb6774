// Every control the design names is on its window: found by its objectName
// on the main window and on each dialog of the note, voice-bank and tool
// editors, offscreen. The few the views draw themselves, and those a Linux
// program has no use for, are listed apart with the reason.
#include <QApplication>
#include <QSet>
#include <QWidget>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "form1_fixture.h"
#include "mainwindow/Form1.h"
#include "notedialogs/forms/NoteDialogShots.h"
#include "notetools/NoteToolShots.h"
#include "platform/text_codec.h"
#include "test_wav.h"
#include "voicebank/forms/TablesShots.h"
#include "voicebank/forms/VoiceBankShots.h"

namespace nesk {
namespace {

// Adds nothing to Form1Fixture. The class exists so that both tests run under its name on the
// shared fixture.
class ControlNamesTest : public test::Form1Fixture {};

// The names of a window and of everything it holds (menu items included).
std::set<std::string> NamesIn(const QObject* window) {
  // findChildren returns only descendants, so the window's own objectName has to be put in by
  // hand.
  std::set<std::string> names{window->objectName().toStdString()};
  // The search goes through all levels below the window and asks for QObject, not QWidget, so
  // actions and timers such as tmrPlaying count as well as widgets. Objects without a name all
  // fall together into one empty string, which matches none of the names asked for.
  for (const QObject* child : window->findChildren<QObject*>()) names.insert(child->objectName().toStdString());
  return names;
}

// A control array's elements carry its name, or its name, "_" and their
// index.
bool Holds(const std::set<std::string>& names, const std::string& name) {
  // A control that is not part of an array is found here by its exact name, and the scan for
  // elements is skipped.
  if (names.count(name)) return true;
  // The underscore belongs to the prefix, so a longer name that merely begins the same way is no
  // match: looking for mnUndo uses "mnUndo_", which "mnUndoAll" does not start with.
  const std::string element = name + "_";
  // The set is sorted, so the names sharing this prefix stand next to each other and lower_bound
  // gives the first of them. The rfind call with position 0 tests only the start of the string,
  // and the loop ends at the first name without the prefix.
  for (auto it = names.lower_bound(element); it != names.end() && it->rfind(element, 0) == 0; ++it) {
    const std::string index = it->substr(element.size());
    // One element with a purely decimal index is enough: for optMode, "optMode_0" counts, while
    // "optMode_" and "optMode_x" do not. A name that fails does not end the scan, because a valid
    // one may sort after it, as "optMode_1" does after "optMode_0a".
    if (!index.empty() && index.find_first_not_of("0123456789") == std::string::npos) return true;
  }
  return false;
}

// Gives back the names themselves, in the order of the wanted list, instead of a yes or no.
// Comparing the result with an empty vector then makes a failing test print exactly which controls
// are absent.
std::vector<std::string> Missing(const std::set<std::string>& names, const std::vector<std::string>& wanted) {
  std::vector<std::string> missing;
  for (const std::string& name : wanted)
    if (!Holds(names, name)) missing.push_back(name);
  return missing;
}

// Builds the real main window, starts its model and looks up the whole list at once, so one run
// reports all absent names together.
TEST_F(ControlNamesTest, TheMainWindowHoldsEveryNamedControl) {
  // Not widgets: the roll draws the dragged boxes Shape1-Shape3, the sweep
  // and play lines Line1-Line3, the key label lblTone and the intensity
  // label lbNumber itself; lstSort only sorted texts on the original
  // system, and txtMidiCallback1/2 only carried MIDI callbacks between
  // threads there.
  const std::vector<std::string> controls = {
      "Combo1", "HScroll1", "Image1", "Picture2", "Picture3", "Picture4", "StatusBar1", "Text1", "Text2", "VScroll1",
      "chkAutoPitchMode2", "chkCurve", "chkMidiCnn", "chkMidiIn", "chkMidiMon", "chkSyncScroll", "chkTraceMode",
      "chkView", "cmbQuntize", "cmdAcceptAutoCorrect", "cmdCorrectCrossFade", "cmdCrossFadeEnv", "cmdCrossFadeEnv2",
      "cmdGoEnd", "cmdGoTop", "cmdHeightLarge", "cmdHeightSmall", "cmdInsR", "cmdLyricIns", "cmdLyricRepl", "cmdNoteLast",
      "cmdNoteTop", "cmdRender", "cmdResetEnvelop", "cmdZoomIn", "cmdZoomOut", "lblVoice", "mnAppendLoad", "mnAutoBibrato",
      "mnAutoComb", "mnAutoPitch", "mnCleanCache", "mnCopy", "mnCorrectCrossFade", "mnCorrectParams", "mnCrossFadeEnv",
      "mnCrossFadeEnv14", "mnCurve0", "mnCurve1", "mnCurve2", "mnCurve3", "mnDelete", "mnEdit", "mnEditAlias",
      "mnEditPrefixmap", "mnEnvEdit", "mnEnvelope", "mnForStretch", "mnGenerate", "mnGotoEnd", "mnGotoLabel",
      "mnGotoTop", "mnHeightLarge", "mnHeightSmall", "mnHistory", "mnImport", "mnInsert", "mnInsertFrom", "mnJump",
      "mnJumper", "mnLabelAdd", "mnLabelDel", "mnLabelName", "mnLabelTempo", "mnMCIPause", "mnMCIPlay", "mnMCIStop",
      "mnMeasure3", "mnMeasure4", "mnMoveDown", "mnMoveNote", "mnMoveUp", "mnNew", "mnNoteBack", "mnNoteDefaultBase",
      "mnNoteDefaultEnv", "mnNoteDefaultPitch", "mnNoteLast", "mnNoteMerge", "mnNoteNext", "mnNotePaste", "mnNoteSelectEnd",
      "mnNoteSelectEnd2", "mnNoteSelectTop", "mnNoteSelectTop2", "mnNoteTools", "mnNoteTop", "mnOmakase", "mnOpen",
      "mnOptions", "mnPBMode2Prop", "mnPBPAdd", "mnPBPDec", "mnPaste", "mnPauseTemp", "mnPitchEdit", "mnPlayAgain",
      "mnPlayTemp", "mnPlugin", "mnPluginFolder", "mnPluginParent", "mnPluginReload", "mnProjSetting", "mnQuit",
      "mnQuontize", "mnRarivazIzariz", "mnRecentFiles", "mnRedo", "mnReleaseSelect", "mnRemoveR", "mnResetEnvelop",
      "mnSave", "mnSaveAt", "mnSaveExport", "mnSearch", "mnSearchRev", "mnSelect", "mnSelectAll", "mnSelectAll2",
      "mnSelectNotes", "mnSepalator33", "mnSeparator25", "mnSeparator32", "mnSeparator34", "mnSeparator35", "mnSeparator37",
      "mnSetTempo", "mnSetTempo2", "mnShowCurve", "mnShowReadme", "mnStopTemp", "mnTempSaveAt", "mnTempoDel",
      "mnTest", "mnTest2", "mnTest3", "mnTest4", "mnToneCpy", "mnToneCut", "mnToneDel", "mnToneGen", "mnToneIns",
      "mnTonePaste", "mnTonePitch", "mnTonePlay", "mnToneProp", "mnUndo", "mnVBRAdd", "mnVBRDel", "mnVersion",
      "mnVolumeFunc", "mnW0", "mnWordList", "mnZoomIn", "mnZoomOut", "optMode", "tmrMidiNote", "tmrPlaying",
      "txtLabel", "txtTempo",
  };
  Form1 window;
  // The names are gathered only after the model has started, so controls made during the start
  // count too. Any result other than Run ends the test here, before the lookup.
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  EXPECT_EQ(Missing(NamesIn(&window), controls), std::vector<std::string>{});
  // Has to be set before close, so that a question asked while the window closes is answered with
  // No.
  boxes.answer = BoxAnswer::No;
  window.close();
}

// Works in three steps: write a small voice bank, let the four shot functions show their dialogs
// to a recorder, then compare what was recorded with this table. Lookup is per dialog, since names
// such as Label1 and cmdOK occur in several of them and one dialog's control must not stand in for
// another's.
TEST_F(ControlNamesTest, EveryEditorDialogHoldsEveryNamedControl) {
  // Not widgets: the pitch editor draws its guide lines Line1 and Line2, the
  // envelope editor its handles lbHandle, and the entry editor its marker
  // Line1 and its value tip Label5, on their surfaces.
  const std::map<std::string, std::vector<std::string>> dialogs = {
      {"frmNoteProperty",
       {
          "cboNote", "chkNoFilter", "cmdClear", "cmdEditPitches", "cmdGen", "cmdOthers", "lblCommand",
          "lblDetail", "lblHideDetail", "txtBre", "txtFlags", "txtLeng", "txtModulation", "txtOffset",
          "txtOtherCommands", "txtOverlap", "txtVel", "txtVolume", "txtWord", "vscrlModulation", "vscrlVolume",
       }},
      {"frmDefaultProperty",
       {
          "chkBre", "chkGFactor", "chkNoFilter", "chkYFlag", "cmdCancel", "cmdClear", "cmdOK", "lblFlagResult",
          "sldBre", "sldGFactor", "sldModulation", "sldVolume", "sldYFlag", "txtModulation", "txtOtherFlags",
          "txtVolume",
       }},
      {"frmFromList",
       {
          "CancelButton", "List1", "chkReplace", "chkSilent",
       }},
      {"frmEditBox",
       {
          "Text1", "cmdClose",
       }},
      {"Form2",
       {
          "HScroll1", "VScroll1", "Check1", "cboVibrato", "cmdCancel", "cmdCurve", "cmdOK", "cmdReset",
          "cmdSetZero", "cmdStraight", "cmdText", "cmdVZoomIn", "cmdVZoomOut", "cmdVibrato", "cmdVibrato2",
          "cmdZoomIn", "cmdZoomOut", "optTool",
       }},
      {"frmNotePropEx",
       {
          "chkRelated", "txtParam",
       }},
      {"frmMode2",
       {
          "cboExcludeTarget", "cboPPoints", "cboPPreset", "cboVPreset", "chkKinto", "chkPortamento", "chkVibrato",
          "cmdSetPortamentoDefault", "cmdUpdateDefault", "optPointAdd", "optPorCustom", "optPorPreset",
          "sldPorStart", "sldPorWidth", "sldVCycle", "sldVDepth", "sldVLength", "txtPorStart", "txtPorWidth",
          "txtVCycle", "txtVDepth", "txtVEnd", "txtVHeight", "txtVIntensity", "txtVLength", "txtVPhase",
          "txtVStart",
       }},
      {"frmVoicesetManager",
       {
          "Label18", "Label3", "ListView1", "cmdClear", "cmdClose", "cmdCopy", "cmdDel",
          "cmdDeleteFreqList", "cmdEditGUI", "cmdFreqList", "cmdOK", "cmdSet", "mnMultiSelect", "mnSelectAll",
          "txtAlias", "txtEndBlank", "txtFixedLen", "txtName", "txtOffset", "txtOffset2", "txtOtoPath",
          "txtOverlap", "mnClear", "mnDel", "mnDup", "mnQuit", "mnReloadEntry", "mnSaveAs", "mnEdit", "mnEditFreq",
          "mnFile", "mnInitFreq", "mnOpen", "mnOpenFolder", "mnOpenOther", "mnReload", "mnSettei", "mnTools",
       }},
      {"frmEditFreqList",
       {
          "CancelButton", "HScroll1", "List1", "OKButton", "cmdSetValue", "lbSetKey", "txtFreqAvg", "lbx3", "lbx2",
          "lbc", "lbs2", "lbs3", "lbavg", "lbre", "txtFrequency",
       }},
      {"frmFreqGen",
       {
          "CancelButton", "OKButton", "chkCloseWindowAtEnd", "optGanerateAsNoFile", "optUpdateAfterDelete",
          "optUpdateAll",
       }},
      {"frmVoiceProperty",
       {
          "Label1", "Label2", "Picture1", "cmdCancel", "cmdOK", "txtName", "txtReadme", "txtStatics",
       }},
      {"frmPrefixmap",
       {
          "ListView1", "cmdCancel", "cmdClear", "cmdOK", "cmdReload", "cmdSelAll", "cmdSet", "txtKey",
          "txtPrefix", "txtSuffix",
       }},
      {"frmOtoEdit",
       {
          "HScroll1", "Image1", "Label1", "Label2", "Label3", "Label4", "Label6", "Picture1", "ProgressBar1",
          "chkNoCache", "chkSpectrum", "cmdCancel", "cmdDn", "cmdOK", "cmdUp", "cmdZoomIn",
          "cmdZoomOut", "mnSpectrum", "sldLevel",
       }},
      {"frmAutoBibrato",
       {
          "Combo1", "cmdDel", "cmdLoad", "cmdSave", "Slider1", "btnCancel", "chkRideFlag", "cmdSet", "txtDepth",
          "txtLength", "txtLimit", "txtStart",
       }},
      {"frmAutoCombine",
       {
          "Combo1", "cmdDel", "cmdSave", "btnCancel", "chkEnabled", "chkEnv1", "chkEnvOther",
          "chkVolNext", "cmdOK", "txtE1mid", "txtE1st", "txtE1top", "txtEObtm", "txtEOmid", "txtEOtop",
          "txtPer", "txtStart", "txtTarget2", "txtTargets", "txtWidth",
       }},
      {"frmAutoPitch",
       {
          "Combo1", "cmdDel", "cmdLoad", "cmdSave", "btnCancel", "chkDown", "chkReset", "chkUpper", "chkUseParams",
          "cmdSet", "txtDnStartEx", "txtDnWidthEx", "txtDownStart", "txtDownWidth", "txtUpStartEx", "txtUpWidthEx",
          "txtUpperStart", "txtUpperWidth",
       }},
      {"frmOmakase",
       {
          "Label4", "chkAutoCombine", "chkDown", "chkUpper", "chkVibrato", "cmdAdd", "cmdCancel", "cmdDel",
          "cmdModosu", "cmdOKAll", "cmdOKSelection", "lstSettings", "optBDepth", "optBLeng", "optBVel",
          "optComb", "optPDLine", "optPDSine", "optPORT", "optPORV", "optPULine", "optPUSine", "pictDn",
          "pictUp", "txtCN", "txtName",
       }},
      {"frmRarivazIzariz",
       {
          "cboQu", "cboSurffix", "cmdAdd", "cmdCancel", "cmdDel", "cmdOK",
       }},
      {"frmDuzaviDovirurerivo",
       {
          "Label1", "Slider1", "cmdCancel", "cmdOK", "txtMul",
       }},
  };
  const std::string voice = In("voice/bank");
  // Creates both levels, voice and bank, before the two files are written into them.
  std::filesystem::create_directories(voice);
  // The literal is UTF-8 and is converted so that the file holds CP932 bytes. Its single entry
  // refers to ka.wav, so that name must stay the same as the file written next.
  test::WriteBytes(voice + "/oto.ini", Utf8ToCp932("ka.wav=か,0,40,0,30,10\r\n"));
  test::WriteBytes(voice + "/ka.wav", testing_wav::SilentPcmWavBytes(4410));

  // Keeps copies of the names, not pointers to widgets, so the comparison at the end does not
  // depend on a dialog still existing.
  std::map<std::string, std::set<std::string>> shown;
  // Passed to each shot function as its callback, taking a widget and the name it is shown under.
  // That name is the key the table above must use.
  auto record = [&shown](QWidget* w, const QString& name) {
    // The first report of a name creates its set and later ones add to it. If a dialog is reported
    // twice, a control present in only one of the two reports still counts as held.
    std::set<std::string>& names = shown[name.toStdString()];
    const std::set<std::string> held = NamesIn(w);
    names.insert(held.begin(), held.end());
  };
  // Declared after the map and the recorder, so it is destroyed before them, along with any
  // widgets still parented to it.
  QWidget owner;
  SaveNoteDialogShots(&owner, record);
  SaveFrequencyTableShots(&owner, record);
  // The only one of the four calls that is given the folder, so both files must be on disk by now.
  SaveVoiceBankShots(&owner, voice, record);
  SaveNoteToolShots(&owner, record);
  // Runs after all four calls, when the map is complete. It goes through the table and not the
  // map, so a dialog recorded but not listed is not checked.
  for (const auto& [dialog, controls] : dialogs) {
    SCOPED_TRACE(dialog);
    // Without this check, the indexing below would quietly create an empty set for a dialog that
    // was never reported, and its whole list would appear as missing controls. A failure here ends
    // the test, leaving the remaining dialogs unchecked.
    ASSERT_TRUE(shown.count(dialog));
    // An expectation, not an assertion, so a dialog lacking controls does not keep the following
    // ones from being compared.
    EXPECT_EQ(Missing(shown[dialog], controls), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace nesk
