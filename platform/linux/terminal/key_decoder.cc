#include "platform/linux/terminal/key_decoder.h"

#include <algorithm>
#include <vector>

#include "platform/linux/terminal/ansi_renderer.h"

namespace kolp {
namespace {

// The PC scan codes of one key, alone and with Shift, Ctrl or Alt held (0: the PC keyboard
// has no code for that combination, and the key is dropped). With Shift the grey cursor keys
// give their own codes, as on the PC.
struct PcScans {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr PcScans upKey{72, 72, 141, 152};
constexpr PcScans downKey{80, 80, 145, 160};
constexpr PcScans leftKey{75, 75, 115, 155};
constexpr PcScans rightKey{77, 77, 116, 157};
constexpr PcScans homeKey{71, 71, 119, 151};
constexpr PcScans endKey{79, 79, 117, 159};
constexpr PcScans pageUpKey{73, 73, 132, 153};
constexpr PcScans pageDownKey{81, 81, 118, 161};
constexpr PcScans insertKey{82, 82, 146, 162};
constexpr PcScans deleteKey{83, 83, 147, 163};
constexpr PcScans centreKey{76, 76, 143, 0};  // the keypad's 5 without Num Lock
constexpr PcScans backTabKey{15, 15, 148, 165};
constexpr PcScans functionKeys[12] = {
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108}, {64, 89, 99, 109}, {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
};

// Modifier bits as terminals count them: the parameter m of "ESC [ 1 ; m D" is 1 + these.
constexpr int shiftBit = 1, altBit = 2, ctrlBit = 4;

// The PC keyboard gives Alt precedence over Ctrl, and Ctrl over Shift.
std::uint8_t scanFor(const PcScans& key, int modifiers) {
  if (modifiers & altBit) return key.alt;
  if (modifiers & ctrlBit) return key.ctrl;
  if (modifiers & shiftBit) return key.shift;
  return key.plain;
}

// Every sequence the decoder knows, written after its ESC, with modifier parameters taken
// out: "ESC [ 1 ; 5 D" is looked up as "[D" with Ctrl, "ESC [ 6 ; 5 ~" as "[6~" with Ctrl,
// "ESC O 5 D" as "OD" with Ctrl. A few terminals fix a modifier in the sequence itself.
// Keypad keys in application mode give plain characters.
struct Sequence {
  std::string_view text;
  const PcScans* key;
  int modifiers;
  std::uint8_t character;
};

const Sequence sequences[] = {
    // Cursor keys, Home, End: xterm and tmux in normal ("ESC [") and application ("ESC O")
    // mode; the Linux console sends the same.
    {"[A", &upKey, 0, 0}, {"[B", &downKey, 0, 0}, {"[C", &rightKey, 0, 0}, {"[D", &leftKey, 0, 0},
    {"[H", &homeKey, 0, 0}, {"[F", &endKey, 0, 0}, {"[E", &centreKey, 0, 0},
    {"[G", &centreKey, 0, 0},  // the Linux console's keypad 5
    {"OA", &upKey, 0, 0}, {"OB", &downKey, 0, 0}, {"OC", &rightKey, 0, 0}, {"OD", &leftKey, 0, 0},
    {"OH", &homeKey, 0, 0}, {"OF", &endKey, 0, 0}, {"OE", &centreKey, 0, 0},
    // rxvt's shifted and controlled cursor keys.
    {"[a", &upKey, shiftBit, 0}, {"[b", &downKey, shiftBit, 0}, {"[c", &rightKey, shiftBit, 0},
    {"[d", &leftKey, shiftBit, 0}, {"Oa", &upKey, ctrlBit, 0}, {"Ob", &downKey, ctrlBit, 0},
    {"Oc", &rightKey, ctrlBit, 0}, {"Od", &leftKey, ctrlBit, 0},
    // The "ESC [ n ~" keys: 1 and 4 are Home and End on the Linux console and in tmux, 7 and 8
    // on rxvt.
    {"[1~", &homeKey, 0, 0}, {"[2~", &insertKey, 0, 0}, {"[3~", &deleteKey, 0, 0},
    {"[4~", &endKey, 0, 0}, {"[5~", &pageUpKey, 0, 0}, {"[6~", &pageDownKey, 0, 0},
    {"[7~", &homeKey, 0, 0}, {"[8~", &endKey, 0, 0},
    // Function keys: F1-F4 as SS3 P-S (CSI 1;m P-S with modifiers), F1-F5 also as
    // "ESC [ 11-15 ~", F6-F12 with the gaps of the VT220 numbering.
    {"OP", &functionKeys[0], 0, 0}, {"OQ", &functionKeys[1], 0, 0},
    {"OR", &functionKeys[2], 0, 0}, {"OS", &functionKeys[3], 0, 0},
    {"[P", &functionKeys[0], 0, 0}, {"[Q", &functionKeys[1], 0, 0},
    {"[R", &functionKeys[2], 0, 0}, {"[S", &functionKeys[3], 0, 0},
    {"[11~", &functionKeys[0], 0, 0}, {"[12~", &functionKeys[1], 0, 0},
    {"[13~", &functionKeys[2], 0, 0}, {"[14~", &functionKeys[3], 0, 0},
    {"[15~", &functionKeys[4], 0, 0}, {"[17~", &functionKeys[5], 0, 0},
    {"[18~", &functionKeys[6], 0, 0}, {"[19~", &functionKeys[7], 0, 0},
    {"[20~", &functionKeys[8], 0, 0}, {"[21~", &functionKeys[9], 0, 0},
    {"[23~", &functionKeys[10], 0, 0}, {"[24~", &functionKeys[11], 0, 0},
    // The Linux console's F1-F5.
    {"[[A", &functionKeys[0], 0, 0}, {"[[B", &functionKeys[1], 0, 0},
    {"[[C", &functionKeys[2], 0, 0}, {"[[D", &functionKeys[3], 0, 0},
    {"[[E", &functionKeys[4], 0, 0},
    {"[Z", &backTabKey, 0, 0},  // Shift-Tab
    // The keypad in application mode.
    {"OM", nullptr, 0, 13}, {"Oj", nullptr, 0, '*'}, {"Ok", nullptr, 0, '+'},
    {"Ol", nullptr, 0, ','}, {"Om", nullptr, 0, '-'}, {"On", nullptr, 0, '.'},
    {"Oo", nullptr, 0, '/'}, {"Op", nullptr, 0, '0'}, {"Oq", nullptr, 0, '1'},
    {"Or", nullptr, 0, '2'}, {"Os", nullptr, 0, '3'}, {"Ot", nullptr, 0, '4'},
    {"Ou", nullptr, 0, '5'}, {"Ov", nullptr, 0, '6'}, {"Ow", nullptr, 0, '7'},
    {"Ox", nullptr, 0, '8'}, {"Oy", nullptr, 0, '9'}, {"OX", nullptr, 0, '='},
};

// A sequence longer than this without its final byte is not one the decoder knows; the rest
// of it is skipped as it comes rather than held on to.
constexpr std::size_t longestSequence = 32;

enum class Status { key, dropped, incomplete, overlong };

struct Parsed {
  Status status = Status::incomplete;
  std::size_t length = 0;
  PcKey key;
};

Parsed dropped(std::size_t length) { return {Status::dropped, length, {}}; }
Parsed keyOf(std::size_t length, PcKey key) { return {Status::key, length, std::move(key)}; }

// The numbers of a parameter text "1;5": nothing when it holds anything but digits and ';'.
std::optional<std::vector<int>> numbersOf(std::string_view text) {
  std::vector<int> numbers;
  if (text.empty()) return numbers;
  int value = 0;
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(value);
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = std::min(value * 10 + (c - '0'), 10000);
    } else {
      return std::nullopt;
    }
  }
  numbers.push_back(value);
  return numbers;
}

// The key of a whole sequence: the introducer '[' or 'O', its parameter text and its final
// byte; nothing for a sequence outside the table.
std::optional<PcKey> lookUp(char introducer, std::string_view parameters, char final) {
  std::optional<std::vector<int>> numbers = numbersOf(parameters);
  if (!numbers) return std::nullopt;
  std::string text(1, introducer);
  int modifierParameter = 1;
  int fixed = 0;
  if (final == '~' || final == '^' || final == '@') {
    // "ESC [ n ; m ~"; rxvt marks Ctrl with '^' and Ctrl-Shift with '@' in place of '~'.
    if (numbers->empty() || numbers->size() > 2) return std::nullopt;
    text += std::to_string((*numbers)[0]);
    text += '~';
    if (numbers->size() == 2) modifierParameter = (*numbers)[1];
    if (final == '^') fixed = ctrlBit;
    if (final == '@') fixed = ctrlBit | shiftBit;
  } else {
    // "ESC [ 1 ; m X", and the older "ESC O m X".
    text += final;
    if (numbers->size() == 2 && (*numbers)[0] == 1) {
      modifierParameter = (*numbers)[1];
    } else if (numbers->size() == 1 && introducer == 'O') {
      modifierParameter = (*numbers)[0];
    } else if (!numbers->empty()) {
      return std::nullopt;
    }
  }
  if (modifierParameter < 1 || modifierParameter > 16) return std::nullopt;
  int modifiers = ((modifierParameter - 1) & (shiftBit | altBit | ctrlBit)) | fixed;

  for (const Sequence& s : sequences) {
    if (s.text != text) continue;
    if (s.key == nullptr) return characterKey(s.character);
    std::uint8_t scan = scanFor(*s.key, modifiers | s.modifiers);
    if (scan == 0) return std::nullopt;
    return extendedKey(scan);
  }
  return std::nullopt;
}

// The PC scan codes of Alt with a letter (upper or lower case: Shift does not change them)
// or a digit; 0 for any other byte.
std::uint8_t altScanOf(char c) {
  // The letters in the order of their scan codes: Q to P from 16, A to L from 30, Z to M
  // from 44.
  static constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::uint8_t firstScans[] = {16, 30, 44};
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + (c - '1'));
  if (c == '0') return 129;
  char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (int r = 0; r < 3; ++r) {
    std::size_t at = rows[r].find(lower);
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(firstScans[r] + at);
  }
  return 0;
}

Parsed parseEscape(std::string_view bytes) {
  if (bytes.size() == 1) return {};
  char introducer = bytes[1];
  // A terminal sends Alt with a letter or digit as Esc and that character; on the PC such a
  // key has no character code, only its scan code. (Alt-Shift-O, Esc 'O', starts an SS3
  // sequence too: it is told apart by the silence after it, in KeyDecoder::next.)
  if (introducer != '[' && introducer != 'O') {
    if (std::uint8_t scan = altScanOf(introducer)) return keyOf(2, extendedKey(scan));
    // Esc followed by anything else is the Esc key; what follows is decoded afresh, so that
    // a key typed right after Esc is not lost.
    return keyOf(1, characterKey(27));
  }
  if (introducer == '[' && bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() == 3) return {};
    std::string text = "[[";
    text += bytes[3];
    for (const Sequence& s : sequences) {
      if (s.text == text) return keyOf(4, extendedKey(s.key->plain));
    }
    return dropped(4);
  }
  // Parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, then the final byte 0x40-0x7E.
  std::size_t i = 2;
  while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
  std::size_t parametersEnd = i;
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
  if (i == bytes.size()) return i >= longestSequence ? Parsed{Status::overlong, i, {}} : Parsed{};
  char final = bytes[i];
  // A byte that cannot belong to the sequence breaks it off; that byte is decoded afresh.
  if (final < 0x40 || final > 0x7E) return dropped(i);
  if (i != parametersEnd) return dropped(i + 1);  // intermediates: no key sends those
  std::optional<PcKey> key = lookUp(introducer, bytes.substr(2, parametersEnd - 2), final);
  if (!key) return dropped(i + 1);
  return keyOf(i + 1, *key);
}

Parsed parseUtf8(std::string_view bytes) {
  auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  char32_t character = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07;
  } else {
    return dropped(1);  // a stray continuation byte or a byte UTF-8 never uses
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k == bytes.size()) return {};
    auto b = static_cast<unsigned char>(bytes[k]);
    if ((b & 0xC0) != 0x80) return dropped(k);
    character = (character << 6) | (b & 0x3F);
  }
  std::optional<std::uint8_t> code = pcCodeOfCharacter(character);
  if (!code) return dropped(length);  // a character the PC set does not have
  return keyOf(length, characterKey(*code));
}

Parsed parse(std::string_view bytes, bool utf8Input) {
  auto b = static_cast<unsigned char>(bytes[0]);
  switch (b) {
    case 0x1B:
      return parseEscape(bytes);
    case '\r':
      return keyOf(1, characterKey(13));  // Enter: in raw mode a terminal sends CR for it
    case '\n':
      return keyOf(1, characterKey(10));  // Ctrl-J, which the PC keeps apart from Enter
    case 0x7F:
    case 0x08:
      // Backspace sends DEL or ^H; on the PC it is code 8 (code 127 is the Del key).
      return keyOf(1, characterKey(8));
    case 0x00:
      // Ctrl-Space and Ctrl-@ send NUL; the PC's Ctrl-2 is the key of code 0, scan code 3.
      return keyOf(1, extendedKey(3));
    default:
      break;
  }
  if (b >= 0x80 && utf8Input) return parseUtf8(bytes);
  return keyOf(1, characterKey(b));
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::int64_t nowMs) {
  if (bytes.empty()) return;
  // What the silence before these bytes decided stays decided: an Esc that waited longer
  // than the time-out is the Esc key, not the start of an Alt key or a sequence with them.
  if (nowMs - lastByteMs_ >= escapeTimeoutMs) settle();
  // The Ctrl-C byte is this terminal's Ctrl-Break. Like the PC's Ctrl-Break and a terminal's
  // own interrupt key, it throws away the keys typed ahead of it that nothing has taken yet.
  if (std::size_t lastBreak = bytes.rfind('\x03'); lastBreak != std::string_view::npos) {
    breakPressed_ = true;
    ready_.clear();
    pending_.clear();
    skippingSequence_ = false;
    bytes.remove_prefix(lastBreak + 1);
  }
  pending_ += bytes;
  lastByteMs_ = nowMs;
}

bool KeyDecoder::takeBreak() {
  bool pressed = breakPressed_;
  breakPressed_ = false;
  return pressed;
}

void KeyDecoder::settle() {
  // Decided as at the moment the time-out ran out after the last byte.
  const std::int64_t decidedMs = lastByteMs_ + escapeTimeoutMs;
  while (auto key = decode(decidedMs)) ready_.push_back(*key);
}

void KeyDecoder::skipSequenceRest() {
  std::size_t i = 0;
  while (i < pending_.size() && pending_[i] >= 0x20 && pending_[i] <= 0x3F) ++i;
  if (i < pending_.size()) {
    // The final byte ends the sequence; any other byte breaks it off and is decoded afresh.
    if (pending_[i] >= 0x40 && pending_[i] <= 0x7E) ++i;
    skippingSequence_ = false;
  }
  pending_.erase(0, i);
}

std::optional<PcKey> KeyDecoder::next(std::int64_t nowMs) {
  if (!ready_.empty()) {
    PcKey key = std::move(ready_.front());
    ready_.pop_front();
    return key;
  }
  return decode(nowMs);
}

std::optional<PcKey> KeyDecoder::decode(std::int64_t nowMs) {
  if (skippingSequence_) skipSequenceRest();
  while (!pending_.empty()) {
    Parsed p = parse(pending_, utf8Input_);
    if (p.status == Status::overlong) {
      pending_.erase(0, p.length);
      skippingSequence_ = true;
      skipSequenceRest();
      continue;
    }
    if (p.status == Status::incomplete) {
      if (nowMs - lastByteMs_ < escapeTimeoutMs) return std::nullopt;
      // Nothing more came: a lone Esc is the Esc key, and Esc 'O' is Alt-Shift-O; the start
      // of a sequence or of a UTF-8 character whose rest never came is dropped.
      std::string unfinished = std::move(pending_);
      pending_.clear();
      if (unfinished == "\x1b") return characterKey(27);
      if (unfinished == "\x1bO") return extendedKey(altScanOf('O'));
      return std::nullopt;
    }
    pending_.erase(0, p.length);
    if (p.status == Status::key) return p.key;
  }
  return std::nullopt;
}

int KeyDecoder::msUntilDecided(std::int64_t nowMs) const {
  if (!ready_.empty()) return 0;
  std::string_view rest = pending_;
  // Skipped bytes and overlong sequences wait for more bytes, not for the clock.
  if (skippingSequence_) return pending_.empty() ? -1 : 0;
  while (!rest.empty()) {
    Parsed p = parse(rest, utf8Input_);
    if (p.status == Status::key) return 0;
    if (p.status == Status::overlong) return 0;
    if (p.status == Status::incomplete) {
      std::int64_t left = escapeTimeoutMs - (nowMs - lastByteMs_);
      return static_cast<int>(std::clamp<std::int64_t>(left, 0, escapeTimeoutMs));
    }
    rest.remove_prefix(p.length);
  }
  return -1;
}

}  // namespace kolp
