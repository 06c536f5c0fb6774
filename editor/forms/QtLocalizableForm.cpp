/*
 * Lets localisation code read and replace the texts of a Qt form without knowing its widget
 * classes. A form registers its controls with AddControl; Controls() then describes them in that
 * order, and SetControlText writes one text back. Controls are matched by the name and element
 * number recorded at registration. Both directions find the widget's class with qobject_cast, so a
 * new widget type with its own texts has to be added to each.
 */
#include "forms/QtLocalizableForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "forms/FormSupport.h"

namespace nesk {

namespace {

// Collects the texts a control holds as a list: tab titles, column headers or entries. Other
// classes give an empty list.
std::vector<std::string> ItemsOf(QObject* o) {
  std::vector<std::string> items;
  if (auto* tabs = qobject_cast<QTabBar*>(o)) {
    for (int i = 0; i < tabs->count(); ++i) items.push_back(S(tabs->tabText(i)));
  } else if (auto* tabw = qobject_cast<QTabWidget*>(o)) {
    for (int i = 0; i < tabw->count(); ++i) items.push_back(S(tabw->tabText(i)));
  } else if (auto* tree = qobject_cast<QTreeWidget*>(o)) {
    QTreeWidgetItem* header = tree->headerItem();
    // The header is tested inside the condition, so a tree without one yields no items.
    for (int i = 0; header && i < tree->columnCount(); ++i) items.push_back(S(header->text(i)));
  } else if (auto* table = qobject_cast<QTableWidget*>(o)) {
    for (int i = 0; i < table->columnCount(); ++i) {
      QTableWidgetItem* h = table->horizontalHeaderItem(i);
      // A column without a header item still adds an empty string, so each position in the list
      // matches its column number.
      items.push_back(h ? S(h->text()) : std::string());
    }
  } else if (auto* combo = qobject_cast<QComboBox*>(o)) {
    for (int i = 0; i < combo->count(); ++i) items.push_back(S(combo->itemText(i)));
  } else if (auto* list = qobject_cast<QListWidget*>(o)) {
    for (int i = 0; i < list->count(); ++i) items.push_back(S(list->item(i)->text()));
  }
  return items;
}

}  // namespace

// The form is kept as a plain pointer and not owned, so it must outlive this object.
QtLocalizableForm::QtLocalizableForm(QWidget* form, std::string name) : form_(form), name_(std::move(name)) {}

void QtLocalizableForm::AddControl(QObject* control, ControlKind kind, int element) {
  // The name is copied now. It must already be set, and renaming the control later does not change
  // how it is found.
  entries_.push_back(Entry{control, S(control->objectName()), element, kind});
}

std::string QtLocalizableForm::FormCaption() const { return S(form_->windowTitle()); }
void QtLocalizableForm::SetFormCaption(std::string_view caption) { form_->setWindowTitle(Q(caption)); }

std::vector<LocalizableControl> QtLocalizableForm::Controls() const {
  std::vector<LocalizableControl> out;
  for (const Entry& e : entries_) {
    LocalizableControl c;
    c.name = e.name;
    c.element = e.element;
    c.kind = e.kind;
    QObject* o = e.object.data();
    // An entry whose control is gone is still listed, with its name and element but no texts, so
    // the result has one element for each registration.
    if (!o) {
      c.kind = ControlKind::Other;
    } else if (auto* action = qobject_cast<QAction*>(o)) {
      // Menu items carry a caption only.
      c.caption = action->isSeparator() ? std::string("-") : S(action->text());
    } else if (auto* label = qobject_cast<QLabel*>(o)) {
      c.caption = S(label->text());
      c.toolTip = S(label->toolTip());
    } else if (auto* button = qobject_cast<QAbstractButton*>(o)) {
      c.caption = S(button->text());
      c.toolTip = S(button->toolTip());
    } else if (auto* group = qobject_cast<QGroupBox*>(o)) {
      c.caption = S(group->title());
      c.toolTip = S(group->toolTip());
    } else {
      // The list-like controls end up here, with a tooltip and items but no caption.
      if (auto* w = qobject_cast<QWidget*>(o)) c.toolTip = S(w->toolTip());
      c.items = ItemsOf(o);
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Applies one text to every entry with the same name and element, since the loop does not stop at
// the first match. A text with no matching control, the wrong class or an item out of range
// changes nothing.
void QtLocalizableForm::SetControlText(const CaptionText& text) {
  // The window title belongs to the form and not to a registered control, so it is handled before
  // the search.
  if (text.property == CaptionProperty::FormCaption) {
    SetFormCaption(text.text);
    return;
  }
  for (Entry& e : entries_) {
    if (e.name != text.control || e.element != text.element || !e.object) continue;
    QObject* o = e.object.data();
    QString t = Q(text.text);
    switch (text.property) {
      case CaptionProperty::Caption:
        if (auto* action = qobject_cast<QAction*>(o)) {
          if (!action->isSeparator()) action->setText(t);
        } else if (auto* label = qobject_cast<QLabel*>(o)) {
          label->setText(t);
        } else if (auto* button = qobject_cast<QAbstractButton*>(o)) {
          button->setText(t);
        } else if (auto* group = qobject_cast<QGroupBox*>(o)) {
          group->setTitle(t);
        }
        break;
      case CaptionProperty::ToolTipText:
        if (auto* action = qobject_cast<QAction*>(o)) {
          action->setToolTip(t);
        } else if (auto* w = qobject_cast<QWidget*>(o)) {
          w->setToolTip(t);
        }
        break;
      case CaptionProperty::List:
        if (auto* combo = qobject_cast<QComboBox*>(o)) {
          // List entries count from 0, unlike the tab titles and column headers below. The range
          // check also covers a list that is now shorter than the text expects.
          if (text.item >= 0 && text.item < combo->count()) combo->setItemText(text.item, t);
        } else if (auto* list = qobject_cast<QListWidget*>(o)) {
          if (text.item >= 0 && text.item < list->count()) list->item(text.item)->setText(t);
        }
        break;
      case CaptionProperty::TabTitle: {
        // Tabs count from 1 here: item 1 is tab 0, and item 0 becomes -1 and is ignored.
        int i = text.item - 1;
        if (auto* tabs = qobject_cast<QTabBar*>(o)) {
          if (i >= 0 && i < tabs->count()) tabs->setTabText(i, t);
        } else if (auto* tabw = qobject_cast<QTabWidget*>(o)) {
          if (i >= 0 && i < tabw->count()) tabw->setTabText(i, t);
        }
        break;
      }
      case CaptionProperty::ColumnHeader: {
        // Columns count from 1 as tabs do, so item 3 is column index 2.
        int i = text.item - 1;
        if (auto* tree = qobject_cast<QTreeWidget*>(o)) {
          if (i >= 0 && i < tree->columnCount()) tree->headerItem()->setText(i, t);
        } else if (auto* table = qobject_cast<QTableWidget*>(o)) {
          if (i >= 0 && i < table->columnCount()) {
            // horizontalHeaderItem() is null until a header has been set, so one is made first;
            // the table owns it from then on.
            if (!table->horizontalHeaderItem(i)) table->setHorizontalHeaderItem(i, new QTableWidgetItem);
            table->horizontalHeaderItem(i)->setText(t);
          }
        }
        break;
      }
      // Already handled before the loop; the case is listed so that the switch names this value
      // too.
      case CaptionProperty::FormCaption: break;
    }
  }
}

}  // namespace nesk
