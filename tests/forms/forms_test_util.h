// Helpers of the window tests: a scratch program folder with default
// settings, a recorder in place of the message boxes, a scripted file
// dialog, and a way to act inside a modal dialog's own event loop.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "forms/FormSupport.h"
#include "test_files.h"
#include "platform/paths.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"

namespace nesk::test {

struct ShownBox {
  std::string text;
  std::string title;
  BoxButtons buttons;
};

class BoxRecorder : public MessageBoxHandler {
 public:
  std::vector<ShownBox> shown;
  BoxAnswer answer = BoxAnswer::Ok;
  std::function<void()> onShow;
  BoxAnswer Show(QWidget*, std::string_view text, std::string_view title, BoxButtons buttons, BoxIcon) override {
    shown.push_back({std::string(text), std::string(title), buttons});
    if (onShow) onShow();
    return answer;
  }
};

class ScriptedFileDialog : public FileDialogHandler {
 public:
  std::deque<std::optional<std::string>> answers;
  std::vector<OpenFileRequest> requests;
  std::optional<std::string> GetOpenFileName(QWidget*, const OpenFileRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

using testing_files::ReadBytes;
using testing_files::WriteBytes;

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nesk-forms-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    SetProgramFolder(dir_);
    ResetEditorSettings();
    SetMessageBoxHandler(&boxes);
    SetFileDialogHandler(&files);
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    SetFileDialogHandler(nullptr);
    ResetEditorSettings();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string In(const std::string& name) const { return dir_ + "/" + name; }

  BoxRecorder boxes;
  ScriptedFileDialog files;
  std::string dir_;
};

// Runs action on the modal dialog once it is shown (from inside its event
// loop); the action is expected to close it.
inline void WhenModal(std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      action(modal);
    }
  });
  timer->start();
}

// Runs fn on the visible top-level window of type T once the event loop runs
// (the loop of the modal dialog being opened); fails when none is shown.
template <typename T>
void WhenShown(std::function<void(T&)> fn) {
  QTimer::singleShot(0, [fn] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = dynamic_cast<T*>(w); d && d->isVisible()) {
        fn(*d);
        return;
      }
    }
    ADD_FAILURE() << "dialog not shown";
  });
}

// Presses the named button of the visible window of type T once it is shown.
template <typename T>
void PressWhenShown(const char* button) {
  WhenShown<T>([button](T& d) { d.template findChild<QPushButton*>(button)->click(); });
}

template <typename T>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

}  // namespace nesk::test
