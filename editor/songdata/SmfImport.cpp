/*
 * Reads a MIDI file and turns one of its tracks into the song. ImportSmf and ImportSmfTrack load
 * the whole file, check the header, take tempos from the first track and pass the reader to
 * ParseSmfTrackNotes, then cut the song to the count it returns. The reader's position is shared
 * by all these steps, so chunks must be read in file order. A result of -1 means the expected
 * structure was not found, while an unreadable file throws.
 */
#include "songdata/SmfImport.h"

#include <cmath>

#include "SmfEvents.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "songdata/SmfNoteTrack.h"

namespace nesk {

namespace {

// Not owned: whoever sets it must keep it alive or set it back to null. While it is null, messages
// are dropped.
MidiFileHost* g_host = nullptr;

// The tempo value of a tempo in quarter notes per minute.
double MicrosOfTempo(float tempo) {
  // The result stays between 1 and 1e12, so TempoOfMicros can always divide by it. Zero, negative
  // and NaN tempos give 1e12.
  if (!(tempo > 0)) return 1e12;
  double micros = 60000000.0 / static_cast<double>(tempo);
  if (micros > 1e12) return 1e12;
  return micros < 1 ? 1 : micros;
}

}  // namespace

std::string ReadMidiFileBytes(std::string_view path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) throw std::runtime_error("cannot read " + std::string(path));
  return bytes;
}

// Resizes all four arrays together so that they stay the same length. It also lengthens short
// arrays with default entries, and a negative count empties the song.
void CutSong(NoteSequence& song, int32_t count) {
  size_t n = count < 0 ? 0 : static_cast<size_t>(count);
  song.Notes.resize(n);
  song.Lengs.resize(n);
  song.Words.resize(n);
  song.Datas.resize(n);
}

void SetMidiFileHost(MidiFileHost* host) { g_host = host; }
MidiFileHost* GetMidiFileHost() { return g_host; }

// Only shows the message; the callers then stop reading the track themselves.
void ReportRunningStatus() {
  if (g_host) g_host->ShowMessage(kRunningStatusMessage);
}

// 500000 gives 120. The negated test also catches NaN, which becomes 1 like any value below 1.
float TempoOfMicros(double micros) {
  if (!(micros >= 1)) micros = 1;
  return static_cast<float>(60000000.0 / micros);
}

// Reads three bytes, high byte first: 07 A1 20 gives 500000. Zero is raised to 1, and data that is
// too short leaves micros untouched.
bool TempoEventMicros(const std::string& data, double& micros) {
  if (data.size() < 3) return false;
  uint32_t v = 0;
  for (int i = 0; i < 3; ++i) v = (v << 8) | static_cast<uint8_t>(data[i]);
  micros = v < 1 ? 1 : v;
  return true;
}

// Must consume exactly the data bytes of the event, or the next delta time would be read from the
// wrong place.
void SkipSmfEvent(SmfReader& file, uint8_t status) {
  if (status == 0xF0) {
    // Read up to the closing F7, so the length is passed over like data.
    while (file.ReadByte() != 0xF7) {
    }
  } else if (status == 0xF7) {
    file.ReadBytes(static_cast<size_t>(file.ReadVarLen()));
  } else if ((status >= 0xC0 && status <= 0xDF) || status == 0xF1 || status == 0xF3) {
    // Program change, channel pressure, F1 and F3 carry one data byte.
    file.ReadByte();
  } else if ((status >> 4) != 0xF || (status & 0x0F) < 6) {
    // The other channel messages, and F2, F4 and F5, take two bytes. From F6 up nothing is read.
    file.ReadByte();
    file.ReadByte();
  }
}

bool ReadSmfHeader(SmfReader& file, SmfHeader& header) {
  if (!file.ReadTag("MThd")) return false;
  try {
    file.ReadBE32();  // the header is taken as six bytes whatever its length says
    header.format = file.ReadBE16();
    header.tracks = file.ReadBE16();
    header.division = file.ReadBE16();
  } catch (const SmfEndOfFile&) {
    return false;
  }
  // The division must be above 0 because note lengths are computed by dividing by it.
  return (header.format == 0 || header.format == 1) && header.division > 0;
}

// Returns -1 only when no track starts here. At the end of the file it returns 0 and keeps what
// was read so far. Tempos and texts are added to the caller's lists, while the track name is
// replaced.
int32_t ReadSmfTrack(SmfReader& file, SmfTempoList& tempos, std::vector<std::string>& texts,
                     std::string& trackName, bool rawTexts) {
  if (!file.ReadTag("MTrk")) return -1;
  trackName.clear();
  try {
    file.ReadBE32();  // a track is read up to its end-of-track event instead
    int64_t tick = 0;
    while (true) {
      // Deltas of skipped events count too, so that the tempo entries get absolute ticks.
      tick += file.ReadVarLen();
      uint8_t status = file.ReadByte();
      if (status < 0x80) {
        ReportRunningStatus();
        return 0;
      }
      if (status != 0xFF) {
        SkipSmfEvent(file, status);
        continue;
      }
      uint8_t type = file.ReadByte();
      // The data is read before the end-of-track test, so the reader stands at the next chunk when
      // this returns.
      std::string data = file.ReadBytes(static_cast<size_t>(file.ReadVarLen()));
      if (type == 0x2F) return 0;
      double micros = 0;
      if (type == 0x51 && TempoEventMicros(data, micros)) {
        tempos.push_back({tick, micros});
      } else if (type == 0x01) {
        texts.push_back(rawTexts ? data : Cp932ToUtf8(data));
      } else if (type == 0x03) {
        trackName = Cp932ToUtf8(data);
      }
    }
  } catch (const SmfEndOfFile&) {
    return 0;
  }
}

// The numbers start at 1, as ImportSmfTrack expects them. An unreadable file or a bad header gives
// an empty list instead of an exception.
std::vector<std::string> ListSmfTracks(std::string_view path) {
  std::vector<std::string> list;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return list;
  SmfReader file(std::move(bytes));
  SmfHeader header;
  if (!ReadSmfHeader(file, header)) return list;
  for (int n = 1; n <= header.tracks; ++n) {
    SmfTempoList tempos;
    std::vector<std::string> texts;
    std::string name;
    if (ReadSmfTrack(file, tempos, texts, name) == -1) break;
    list.push_back(std::to_string(n) + ": " + name);
  }
  return list;
}

int32_t ImportSmfTrack(std::string_view path, int16_t track, int32_t& count, float& tempo,
                       NoteSequence& song) {
  SmfReader file(ReadMidiFileBytes(path));
  SmfHeader header;
  if (!ReadSmfHeader(file, header)) return -1;
  SmfTempoList tempos;
  for (int n = 1;; ++n) {
    // A track number past the last one also ends up here, and the parse gives -1 if no track
    // follows.
    if (n > header.tracks || n == track) {
      // Without a tempo from the file, the caller's tempo is used.
      if (tempos.empty()) tempos.push_back({0, MicrosOfTempo(tempo)});
      int32_t result = ParseSmfTrackNotes(file, header.division, count, tempos, song);
      tempo = TempoOfMicros(tempos[0].micros);
      if (result >= 0) CutSong(song, result);
      return result;
    }
    if (n == 1) {
      // The first track is the tempo source of every other track.
      std::vector<std::string> texts;
      std::string name;
      if (ReadSmfTrack(file, tempos, texts, name) == -1) return -1;
      continue;
    }
    // Any other track before the chosen one is skipped by its length.
    if (!file.ReadTag("MTrk")) return -1;
    try {
      // Counts down the bytes left in the chunk. With length 20, a one-byte delta and a
      // five-letter name, 20 - 3 - 6 leaves 11 to skip.
      int64_t rest = file.ReadBE32Unsigned();
      int16_t f = 0, g = 0;
      file.ReadVarLenCounted(f);
      uint8_t b1 = file.ReadByte();
      uint8_t b2 = file.ReadByte();
      rest -= f + 2;
      if (b1 == 0xFF && b2 == 0x03) {
        int32_t l = file.ReadVarLenCounted(g);
        if (l >= 1) file.ReadBytes(static_cast<size_t>(l));
        rest -= g + l;
      }
      if (rest > 0) file.SkipClamped(static_cast<uint64_t>(rest));
    } catch (const SmfEndOfFile&) {
      return -1;
    }
  }
}

// The first track gives the settings and the tempo. With more than two tracks the second is read
// past, and the notes come from the third. When the note track is missing, the song is emptied and
// the result is 0.
int32_t ImportSmf(float& tempo, std::vector<std::string>& texts, NoteSequence& song,
                  std::string_view path) {
  SmfReader file(ReadMidiFileBytes(path));
  SmfHeader header;
  if (!ReadSmfHeader(file, header)) return -1;
  SmfTempoList tempos;
  std::string name;
  texts.clear();
  if (ReadSmfTrack(file, tempos, texts, name) == -1) {
    CutSong(song, 0);
    return 0;
  }
  if (tempos.empty()) throw std::runtime_error("the settings track holds no tempo");
  tempo = TempoOfMicros(tempos[0].micros);
  if (file.AtEnd()) {
    CutSong(song, 0);
    return 0;
  }
  if (header.tracks > 2) {
    if (ReadSmfTrack(file, tempos, texts, name) == -1 || file.AtEnd()) {
      CutSong(song, 0);
      return 0;
    }
  }
  // Starting at 0 writes over the old song from its first entry; CutSong then drops whatever is
  // left of it.
  int32_t count = 0;
  int32_t result = ParseSmfTrackNotes(file, header.division, count, tempos, song);
  if (result >= 0) CutSong(song, result);
  return result;
}

}  // namespace nesk
