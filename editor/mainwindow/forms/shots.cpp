// Screenshots of the editor's windows: nesk-shots <folder> [project file]
// writes one PNG per window into the folder. Run it under a display server
// (xvfb-run -a) so that the windows are laid out and drawn as on screen.
#include <QApplication>
#include <QMenu>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QTabBar>
#include <QTimer>
#include <cstdio>

#include "forms/DataForms.h"
#include "forms/FormSupport.h"
#include "forms/OptionsNames.h"
#include "forms/SmallForms.h"
#include "forms/frmOptions.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/RollKeys.h"
#include "mainwindow/Form3.h"
#include "mainwindow/Navigation.h"
#include "mainwindow/RollKeys.h"
#include "mainwindow/RulerLabels.h"
#include "notedialogs/forms/NoteDialogShots.h"
#include "services/EditorSettings.h"
#include "platform/paths.h"
#include "services/SettingsStore.h"
#include "songdata/NoteData.h"
#include "notetools/NoteToolShots.h"
#include "voicebank/forms/TablesShots.h"
#include "voicebank/forms/VoiceBankShots.h"

namespace {

// Feeds the options dialog two invented devices, one for input and one for output, so its pictures
// look the same on a machine with no MIDI hardware. The name asked for is ignored.
class NoMidi : public nesk::MidiDeviceSource {
 public:
  nesk::MidiDeviceList ListMidiInDevices(const std::string& name) override { return {{"USB MIDI Keyboard"}, 0}; }
  nesk::MidiDeviceList ListMidiOutDevices(const std::string& name) override { return {{"Synth Out"}, -1}; }
};

// Set once in main before the first picture. Save is handed on to other modules with only a widget
// and a name as arguments, so the folder reaches it from here.
QString g_folder;

// Shows the widget, lets it lay itself out and paint, then writes the picture of its top-level
// window as a PNG named after it. The widget stays visible, so a caller that needs it gone must
// hide or close it.
void Save(QWidget* w, const QString& name) {
  w->show();
  // Showing a window posts layout and paint events, and handling those can post more; several
  // rounds let them settle before the grab.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QWidget* window = w->window();
  QPixmap content = window->grab();
  // A title strip above the content shows the window's caption.
  const int strip = 26;
  // The picture is 26 pixels taller than the window: content of 800x600 becomes a file of 800x626.
  QPixmap pm(content.width(), content.height() + strip);
  pm.fill(QColor(0x3c, 0x3c, 0x50));
  {
    QPainter p(&pm);
    p.setPen(Qt::white);
    p.drawText(QRect(8, 0, pm.width() - 16, strip), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    p.drawPixmap(0, strip, content);
  }
  QString path = g_folder + "/" + name + ".png";
  pm.save(path);
  std::printf("%s %dx%d\n", path.toUtf8().constData(), pm.width(), pm.height());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // QApplication has already taken its own options out of argc and argv, so this count covers the
  // program's arguments alone.
  if (argc < 2) {
    std::fprintf(stderr, "usage: nesk-shots <folder> [project file]\n");
    return 2;
  }
  g_folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(g_folder);
  nesk::ResetEditorSettings();
  nesk::LoadSettings();

  nesk::Form1 main;
  // A new project comes first, so the window has one to show when no file is named.
  main.Model().NewProject();
  if (argc > 2) main.Model().OpenProjectFile(argv[2]);
  main.show();
  Save(&main, main.objectName());
  {
    // The roll with a selection of three notes and a label on the note before.
    nesk::NoteSequence& song = main.Model().Song();
    // With four notes or fewer, all the pictures up to the note menu are left out and the run goes
    // on with the menus.
    if (song.NoteCount() > 4) {
      song.SelStart = 2;
      song.SelEnd = 4;
      nesk::SetNoteOption(song.Datas[1], "label", "Aメロ");
      // The song was changed directly and not through a command, so the roll is redrawn by hand
      // before the picture.
      main.Model().RedrawRoll();
      Save(&main, main.objectName() + "-selection");

      // A group move under way: the selection's outline and the note's, one row up.
      nesk::MainWindowModel& model = main.Model();
      // The layout record is copied, so it still holds the old place if the roll is laid out anew
      // during the drag. Note 3 lies inside the selection 2 to 4, which is why pressing on it
      // drags the group.
      const nesk::NoteLayoutRec box = model.Roll().Layout.NoteLayout[3];
      nesk::canvas::PointerEvent e{nesk::canvas::kButtonLeft, 0, box.left + 30, box.top + 60};
      model.RollPress(e);
      e.y -= 420;
      model.RollMove(e);
      Save(&main, main.objectName() + "-groupmove");
      // The drag gets no release; it is aborted, so the next press begins a gesture of its own.
      model.RollAbort();

      // Lengthening a note by its right edge.
      const nesk::NoteLayoutRec last = model.Roll().Layout.NoteLayout[6];
      // The press lands just inside the right edge: a note at left 1000 with width 500 is pressed
      // at 1480 and its edge dragged to 2080.
      e = {nesk::canvas::kButtonLeft, 0, last.left + last.width - 20, last.top + 60};
      model.RollPress(e);
      e.x += 600;
      model.RollMove(e);
      Save(&main, main.objectName() + "-resize");
      model.RollAbort();

      // The lyric box open over a note.
      nesk::ShowLyricBox(model, 4);
      Save(&main, main.objectName() + "-lyricbox");
      nesk::LyricBoxEscape(model);

      // The curve view in Mode2: a portamento with the four segment shapes, a
      // vibrato and the handles of the selected note.
      song.SelStart = song.SelEnd = 3;
      nesk::SetNoteOption(song.Datas[3], "PBS", "-60;0");
      nesk::SetNoteOption(song.Datas[3], "PBW", "40 40 40 40");
      nesk::SetNoteOption(song.Datas[3], "PBY", "5 -5 5 ");
      // Split at its blanks this has four entries, an empty one, s, r and j, to go with the four
      // widths in PBW: one shape for each segment.
      nesk::SetNoteOption(song.Datas[3], "PBM", " s r j");
      nesk::SetNoteOption(song.Datas[3], "VBR", "65 180 35 20 20 0 0 100");
      nesk::SetNoteOption(song.Datas[3], "env", "0 5 35 0 100 100 0");
      // Mode2 is a setting of the whole program, so its value is kept here and put back after the
      // pitch drag; the later dialogs then see the user's own choice.
      const bool mode2 = nesk::EditorSettings().Mode2;
      nesk::EditorSettings().Mode2 = true;
      model.Roll().View.ShowCurve = true;
      model.Roll().View.ShowNoteParams = 1;
      // The trace: the pitch-bend field drawn in grey under the Mode2 curves.
      nesk::SetNoteDataField(song.Datas[3], nesk::kPitchList, "0 25 49 72 93 111 126 138 146 150 149 145 136 124 108 90 69 46 21 -4 -29 -53 -75 -96 -114 -128 -139 -147 -150 -149 -144 -135 -122 -106 -87 -65 -42 -17 8 32 56 78 99 116 130 141 147 150 148 143 133 120 103 84 62 38 14 -11 -36 -60 -82 -101 -118 -132 -142 -148 -150 -148 -142 -131 -117 -100 -80 -58 -35 -10 15 40 63 85 104 121 134 143 149 150 147 140 129 115 98 77 55 31 6 -19 -43 -66 -88 -107 -123 -135 -144 -149 -150 -146 -139 -128 -113 -95 -74 -51 -27 -2 22 47 70 91 109 125");
      model.Commands().SetChecked(nesk::kTraceToggle, true);
      // Zoom and scroll place are both changed for this picture and put back after it.
      const float shown = model.Roll().View.Zoom;
      const int32_t scrolled = model.Roll().View.HScroll1.Value;
      nesk::SetMode2Box(model, true);
      model.Roll().View.Zoom = 0.5f;  // zoomed in: every segment shape shows
      int64_t start = 0;
      for (int i = 0; i < 3; ++i) start += song.Lengs[i];
      // Scrolls to one step before note 3, whose start is the sum of the three lengths before it.
      // With three notes of 1920, start is 5760 and the scroll value 5760 / 1920 - 1 = 2.
      model.Roll().View.HScroll1.Value = static_cast<int32_t>(start / 1920) - 1;
      model.RedrawRoll();
      Save(&main, main.objectName() + "-curves");
      nesk::SetMode2Box(model, mode2);
      model.Roll().View.HScroll1.Value = scrolled;
      model.Roll().View.Zoom = shown;
      model.Commands().SetChecked(nesk::kTraceToggle, false);

      // An inner point of that portamento dragged up (zoomed in): the red
      // handle square.
      const float zoom = model.Roll().View.Zoom;
      model.Roll().View.Zoom = 0.5f;
      // The point rectangles depend on the zoom, so the roll is redrawn before one is read.
      // ShowCurve is still on from the curve picture.
      model.RedrawRoll();
      const nesk::RollRect point = model.Roll().Layout.PitchPointRects[2];
      e = {nesk::canvas::kButtonLeft, 0, point.left, point.top};
      model.RollPress(e);
      e.x += 20;
      e.y -= 300;
      model.RollMove(e);
      Save(&main, main.objectName() + "-pitchdrag");
      model.RollAbort();
      model.Roll().View.Zoom = zoom;
      model.Roll().View.ShowCurve = false;
      model.Roll().View.ShowNoteParams = 0;
      nesk::EditorSettings().Mode2 = mode2;
      model.RedrawRoll();

      // The lyric box over a note, and the label box on the ruler.
      nesk::ShowLyricBox(model, 4);
      Save(&main, main.objectName() + "-lyricbox");
      nesk::LyricBoxEscape(model);
      nesk::ShowLabelEditor(model, 1);
      Save(&main, main.objectName() + "-labelbox");
      // Note 1 was given this same text at the start, so committing it leaves the label as it was.
      nesk::CommitLabelEditor(model, "Aメロ");

      // A right click on a note: the note menu as the roll shows it.
      song.SelStart = song.SelEnd = 3;
      model.RedrawRoll();
      const nesk::NoteLayoutRec note = model.Roll().Layout.NoteLayout[3];
      e = {nesk::canvas::kButtonRight, 0, note.left + 30, note.top + 60};
      model.RollPress(e);
      model.RollRelease(e);
      QCoreApplication::processEvents();
      // Null when no popup came up; the picture is then left out.
      if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->setWindowTitle(QString::fromUtf8("右クリック（音符）"));
        Save(popup, main.objectName() + "-notemenu");
        popup->close();
      }
    }
  }
  // Every menu and popup menu of the main window with all of its items.
  for (QMenu* menu : main.findChildren<QMenu*>()) {
    // The object name becomes part of the file name, so a menu without one is skipped, as is a
    // menu with no items.
    if (menu->objectName().isEmpty() || menu->isEmpty()) continue;
    // Save draws the window title in its strip, and a popup has none of its own. The title is
    // copied because remove changes the string in place, and the & marks of the shortcut keys are
    // dropped.
    menu->setWindowTitle(QString(menu->title()).remove('&'));
    // popup returns at once, where exec would wait for somebody to choose an item.
    menu->popup(main.mapToGlobal(QPoint(40, 60)));
    Save(menu, main.objectName() + "-" + menu->objectName());
    menu->hide();
  }

  NoMidi midi;
  nesk::OptionsDialogServices services;
  // The services hold a bare pointer, so midi is declared before the dialog and outlives it.
  services.midi = &midi;
  services.scanVoiceBanks = [] {};
  {
    nesk::frmOptions options(&main, services);
    options.LoadForm(1);
    auto* tabs = options.findChild<QTabBar*>(nesk::options_names::kTabs);
    for (int t = 0; t < 5; ++t) {
      tabs->setCurrentIndex(t);
      // Tabs count from 0 in Qt and from 1 in the file names: index 0 is saved as tab1, index 4 as
      // tab5.
      Save(&options, QString("%1-tab%2").arg(options.objectName()).arg(t + 1));
    }
  }
  {
    nesk::Dialog about(&main);
    about.LoadForm();
    Save(&about, about.objectName());
  }
  {
    // The form asks for a port to the user; the plain base class is given here instead of the Qt
    // one, and is declared first so that it outlives the form.
    nesk::UiPort none;
    nesk::Form3 form3(&main, none);
    nesk::ProjectSettingsArgs args;
    args.ProjectName = "うた";
    args.OutFileName = "song.wav";
    args.OtoFolder = main.Model().Project().VoiceDir;
    args.OtoName = main.Model().VoiceName;
    args.Tool1Path = nesk::EditorSettings().Tool1Path;
    args.Tool2Path = nesk::EditorSettings().Tool2Path;
    args.Flags = "g-5B50";
    form3.LoadFrom(args);
    Save(&form3, form3.objectName());
  }
  {
    nesk::frmSplash splash;
    Save(&splash, splash.objectName());
  }
  {
    nesk::InputBoxDialog input(&main);
    input.setWindowTitle(QString::fromUtf8("全体のテンポの変更"));
    Save(&input, input.objectName());
  }
  {
    nesk::frmProgress progress;
    progress.StartProgress(0, 100, 0, nullptr, nullptr, false);
    progress.UpdateProgress("音源を読み込んでいます... (42/100)", 42);
    Save(&progress, progress.objectName());
  }
  {
    nesk::frmShowRunning running(&main);
    Save(&running, running.objectName());
  }
  {
    nesk::frmSelectTrack tracks(&main);
    // ShowDialog holds this code until the dialog closes, so the picture is taken by a timer that
    // fires inside the dialog's own event loop. Without the reject after it the program would wait
    // for a user.
    QTimer::singleShot(0, &tracks, [&] {
      Save(&tracks, tracks.objectName());
      tracks.reject();
    });
    tracks.ShowDialog({"1: Conductor", "2: メロディ", "3: ベース"});
  }
  {
    // Answers with an empty string and starts no program, so the window can be drawn without a
    // plug-in.
    struct Runner : nesk::PluginRunner {
      std::string RunPlugin(const std::string&, const std::string&) override { return {}; }
    } runner;
    nesk::frmPluginExecute plugin(&main, runner);
    Save(&plugin, plugin.objectName());
  }
  {
    nesk::frmOtoReport report(&main);
    report.SetText("情報：\"a.wav\"は未設定です。\r\n警告：\"ka.wav\"の固定範囲がゼロです。\r\n");
    Save(&report, report.objectName());
    report.hide();
  }
  {
    nesk::frmConfirmTools confirm(&main);
    confirm.SetChanges({{"Tool2", "/home/user/tools/resampler-x", "/opt/nesk/resampler"}});
    Save(&confirm, confirm.objectName());
  }
  // The other modules build their own dialogs and call Save back for each, so their pictures get
  // the same strip and land in the same folder.
  nesk::SaveFrequencyTableShots(&main, [](QWidget* w, const QString& name) { Save(w, name); });
  nesk::SaveNoteDialogShots(&main, [](QWidget* w, const QString& name) { Save(w, name); });
  nesk::SaveVoiceBankShots(&main, nesk::ProgramFolder() + "/voice/mevo", Save);
  nesk::SaveNoteToolShots(&main, Save);
  return 0;
}
