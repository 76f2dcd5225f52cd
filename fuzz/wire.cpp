// wire/ alone: the input is one received line's body (cut at its first NUL,
// as the received line is). The lazy field reader finds exactly the fields a
// plain split finds, in whatever order they are asked for; every view of
// every kind answers each accessor or throws MissingField, nothing else; a
// built line read back gives its values; an attitude packs back to its word;
// the input as a MERU peer's position message or data block reads as its
// bytes laid over the record, and writes back to them.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/Sim.h"
#include "wire/Fields.h"
#include "wire/PeerRecords.h"
#include "wire/Positions.h"
#include "wire/Texts.h"
#include "wire/TypeExchange.h"
#include "wire/Weather.h"

namespace {

std::vector<std::string_view> Split(std::string_view text, char delimiter) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(delimiter, start);
    fields.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

// Calls the accessor: a missing field is the one failure allowed.
template <typename Call>
void Ask(Call call) {
  try {
    call();
  } catch (const wire::MissingField&) {
  }
}

// A line as a string: ':' before each field but the first after the prefix.
class StringLine : public wire::LineOut {
 public:
  void Field(std::string_view value) override {
    if (!first_) text += ':';
    first_ = false;
    text += value;
  }
  void Raw(std::string_view value) override {
    first_ = false;
    text += value;
  }
  void SecretField(std::string_view value) override { Field(value); }
  std::string text;

 private:
  bool first_ = true;
};

void CheckFields(std::string_view body, char delimiter, const uint8_t* order, size_t orderSize) {
  const std::vector<std::string_view> expected = Split(body, delimiter);
  const wire::Fields fields(body, delimiter);
  // Indexes in the input's own order, some beyond the last field.
  for (size_t k = 0; k < orderSize; ++k) {
    const size_t i = order[k] % (expected.size() + 3);
    const bool there = i < expected.size();
    fuzz::Require(fields.Has(i) == there,
                  "Has disagrees with the split at field " + std::to_string(i));
    if (!there) {
      bool thrown = false;
      try {
        fields.At(i);
      } catch (const wire::MissingField&) {
        thrown = true;
      }
      fuzz::Require(thrown, "a missing field did not throw");
      continue;
    }
    fuzz::Require(fields.At(i) == expected[i], "field " + std::to_string(i) + " differs");
    const std::string_view rest = fields.From(i);
    fuzz::Require(rest.data() == expected[i].data() && rest.end() == body.end(),
                  "From is not the rest of the line");
    const long value = fields.Long(i);
    const int32_t held = fields.Int32(i);
    fuzz::Require(held == (value > INT32_MAX   ? INT32_MAX
                           : value < INT32_MIN ? INT32_MIN
                                               : int32_t(value)),
                  "Int32 is not Long held to 32 bits");
    fields.FiniteDouble(i);
    fields.Low32(i);
  }
}

void CheckViews(std::string_view body) {
  const wire::PilotPositionView at(body);
  Ask([&] { at.TransponderMode(), at.Callsign(), at.TransponderCode(), at.Fixed(); });
  Ask([&] { at.Latitude(), at.Longitude(), at.Altitude(), at.GroundSpeed(); });
  Ask([&] { at.PackedAttitude(), at.Last(); });
  const wire::ControllerPositionView percent(body);
  Ask([&] { percent.Callsign(), percent.Frequency(), percent.Facility(); });
  Ask([&] { percent.VisualRange(), percent.Rating(); });
  if (percent.HasLatitude()) percent.Latitude();
  if (percent.HasLongitude()) percent.Longitude();
  Ask([&] { wire::LogOffView(body).Callsign(); });
  const wire::TextMessageView tm(body);
  Ask([&] {
    tm.Sender(), tm.Text();
    const wire::Fields addresses = tm.Addresses();
    for (size_t i = 0; addresses.Has(i); ++i) addresses.At(i);
  });
  const wire::ClientResponseView cr(body);
  Ask([&] { cr.Query(), cr.AtisKind(); });
  if (cr.HasAtisText()) cr.AtisText();
  const wire::PingView pi(body);
  Ask([&] { pi.Data(), pi.Minute(), pi.Second(); });
  const wire::PongView po(body);
  Ask([&] { po.Hour(), po.Minute(), po.Second(); });
  Ask([&] { wire::ErrorView(body).Code(); });
  const wire::RemovalView removal(body);
  if (removal.HasReason()) removal.Reason();
  Ask([&] { wire::ClientQueryView(body).Query(); });
  const wire::TypeExchangeView cv(body);
  Ask([&] { cv.Kind(), cv.Fixed(), cv.Engine(), cv.Type(); });
  const wire::WindsView wd(body);
  Ask([&] {
    for (int layer = 0; layer < wire::WindsView::kLayers; ++layer)
      for (int value = 0; value < wire::WindsView::kLayerValues; ++value)
        wd.Value(layer, value), wd.Int32(layer, value);
  });
  Ask([&] { wire::MetarAnswerView(body).Report(); });
}

// The line's first fields sent again as a text message: read back, the
// sender and recipient (without ':') and the text (with it) come back.
void CheckRoundTrip(std::string_view body) {
  const std::vector<std::string_view> parts = Split(body, ':');
  if (parts.size() < 3) return;
  const std::string_view text = body.substr(size_t(parts[2].data() - body.data()));
  StringLine line;
  Write(wire::TextMessage{parts[0], parts[1], text}, line);
  fuzz::Require(line.text == body, "a text message is not built as it is read");
  const wire::TextMessageView read(line.text);
  fuzz::Require(read.Sender() == parts[0] && read.Recipients() == parts[1] && read.Text() == text,
                "a built text message reads back otherwise");
}

void CheckAttitude(const uint8_t* data, size_t size) {
  uint32_t word = 0;
  std::memcpy(&word, data, size < 4 ? size : 4);
  const wire::Attitude attitude = wire::Attitude::Unpacked(word);
  fuzz::Require(attitude.Packed() == (word & ~3u), "an attitude does not pack back to its word");
  const wire::Attitude again = wire::Attitude::Unpacked(attitude.Packed());
  fuzz::Require(again.pitch == attitude.pitch && again.bank == attitude.bank &&
                    again.heading == attitude.heading,
                "pitch, bank or heading changed places");
}

void CheckPeerRecords(const uint8_t* data, size_t size) {
  // A last message of its own bytes, 0x5A each.
  uint8_t lastBytes[sizeof(wire::DPPositionMsg)];
  std::memset(lastBytes, 0x5A, sizeof lastBytes);
  wire::DPPositionMsg message;
  fuzz::Require(wire::ReadPositionMsg(lastBytes, sizeof lastBytes, &message),
                "a whole message is refused");
  const bool taken = wire::ReadPositionMsg(data, size, &message);
  fuzz::Require(taken == (size >= wire::kPositionMsgLeast && size <= sizeof message),
                "a message of " + std::to_string(size) + " bytes taken otherwise");
  uint8_t written[sizeof(wire::DPPositionMsg)];
  wire::Write(message, written);
  const size_t over = taken ? size : 0;
  fuzz::Require(std::memcmp(written, data, over) == 0 &&
                    std::memcmp(written + over, lastBytes + over, sizeof written - over) == 0,
                "a message is not its bytes laid over the last one");

  const wire::DPPeerData peer = wire::ReadPeerData(data, size);
  uint8_t block[sizeof(wire::DPPeerData)];
  wire::Write(peer, block);
  for (size_t i = 0; i < sizeof block; ++i) {
    const uint8_t expected = i == sizeof peer.modelFile - 1 ? 0 : i < size ? data[i] : 0;
    fuzz::Require(block[i] == expected, "peer data byte " + std::to_string(i) + " differs");
  }
  uint8_t again[sizeof(wire::DPPeerData)];
  wire::Write(wire::ReadPeerData(block, sizeof block), again);
  fuzz::Require(std::memcmp(again, block, sizeof block) == 0, "peer data does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the delimiter and the order of the fields asked
  // for comes from the last bytes; the rest is the line.
  const char delimiter = (data[0] & 1) ? '&' : ':';
  const std::string copy(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view body(copy.c_str());  // up to a NUL, as a received line
  const size_t orderSize = size < 17 ? size : 16;
  CheckFields(body, delimiter, data + size - orderSize, orderSize);
  CheckFields(body, ':', data, orderSize);
  CheckViews(body);
  CheckRoundTrip(body);
  CheckAttitude(data, size);
  CheckPeerRecords(data, size);
  return 0;
}
