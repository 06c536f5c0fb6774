#include "mainwindow/LyricCollator.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <memory>

namespace nesk {

LyricMatcher CollatorLyricMatcher() {
  auto collator = std::make_shared<QCollator>(QLocale(QLocale::Japanese, QLocale::Japan));
  collator->setCaseSensitivity(Qt::CaseInsensitive);
  return [collator](std::string_view lyric, std::string_view text) {
    const QString l = QString::fromUtf8(lyric.data(), static_cast<qsizetype>(lyric.size()));
    const QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (t.isEmpty()) return true;
    // Every stretch of the lyric is compared whole, since one character may
    // collate equal to two (a half-width voiced kana).
    for (qsizetype start = 0; start < l.size(); ++start) {
      for (qsizetype n = 1; start + n <= l.size(); ++n) {
        if (collator->compare(QStringView(l).mid(start, n), t) == 0) return true;
      }
    }
    return false;
  };
}

}  // namespace nesk
