#include <gtest/gtest.h>

#include "platform/text_codec.h"
#include "resampler/job_text.h"

using namespace resampler;

namespace {

TEST(ArgumentText, Utf8StaysAndCp932BecomesUtf8) {
  // Every character the engine knows comes back from its CP932 form.
  const std::string known =
      "あいうえおかがきぎぱぴぷぺぽゃゅょっをんぁぃ"
      "アイウエオカガパピプペポャュョッヲンヴヵヶァミムメモ"
      "ｱｲｳｴｵｶﾞﾊﾟｰ｡｢｣･"
      "ー・、。「」（）！？＋－＝＿／～　"
      "０１９ＡＢＺａｂｚ"
      "sub\\a_01.wav";
  const std::string cp932 = nesk::Utf8ToCp932(known);
  ASSERT_NE(cp932, known);
  EXPECT_EQ(argument_text(cp932), known);
  EXPECT_EQ(argument_text(known), known);
  EXPECT_EQ(argument_text("plain.wav"), "plain.wav");
  EXPECT_EQ(argument_text(""), "");
}

TEST(ArgumentText, UnknownCharactersKeepTheBytes) {
  const std::string kanji = nesk::Utf8ToCp932("声あ.wav");
  EXPECT_EQ(argument_text(kanji), kanji);
  const std::string cut = std::string("a") + '\x82';  // a lead byte at the end
  EXPECT_EQ(argument_text(cut), cut);
}

TEST(ArgumentText, Utf8Validity) {
  EXPECT_TRUE(is_valid_utf8("あ"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));           // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));       // surrogate
  EXPECT_FALSE(is_valid_utf8("\xE3\x81"));           // cut short
  EXPECT_FALSE(is_valid_utf8("\x82\xA0"));           // CP932 あ
}

}  // namespace
