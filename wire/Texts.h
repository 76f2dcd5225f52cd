// Text lines between clients and the server: "#TM" radio and private texts,
// "$CQ" queries and "$CR" their answers, "$PI"/"$PO" pings, "$ER" errors
// and "$!!" the removal notice. Each starts with sender and addressee.
#pragma once

#include <cstdint>
#include <string_view>

#include "wire/Fields.h"
#include "wire/Line.h"

namespace wire {

// The first two fields every text line has.
class AddressedView {
 public:
  explicit AddressedView(std::string_view body) : fields_(body) {}
  std::string_view Sender() const { return fields_.At(0); }
  std::string_view Addressee() const { return fields_.At(1); }

 protected:
  Fields fields_;
};

// "#TM": sender:recipients:text, the text holding ':' itself; recipients
// are joined by '&' (frequencies as "@" and the number without its "1.").
class TextMessageView : public AddressedView {
 public:
  using AddressedView::AddressedView;
  std::string_view Recipients() const { return Addressee(); }
  std::string_view Text() const { return fields_.From(2); }
  // The recipients one by one (a reader over the recipients' field).
  Fields Addresses() const { return Fields(Recipients(), '&'); }
};

struct TextMessage {
  static constexpr const char* kPrefix = "#TM";
  std::string_view sender, recipient, text;
};
void Write(const TextMessage& message, LineOut& line);

// "$CQ": sender:addressee:query[:...].
class ClientQueryView : public AddressedView {
 public:
  using AddressedView::AddressedView;
  std::string_view Query() const { return fields_.At(2); }
};

// A query we send: sender, addressee, then the query's own fields.
struct ClientQuery {
  static constexpr const char* kPrefix = "$CQ";
  std::string_view sender, addressee, query;
  std::string_view argument;  // one more field when not empty
};
void Write(const ClientQuery& query, LineOut& line);
// The request for a controller's ATIS (answered in "$CR" lines).
inline ClientQuery AtisRequest(std::string_view sender, std::string_view controller) {
  return ClientQuery{sender, controller, "ATIS", {}};
}

// "$CR": sender:addressee:query:answer..., an "ATIS" answer as
// kind[:text] (the text holding ':' itself).
class ClientResponseView : public AddressedView {
 public:
  using AddressedView::AddressedView;
  std::string_view Query() const { return fields_.At(2); }
  std::string_view AtisKind() const { return fields_.At(3); }
  bool HasAtisText() const { return fields_.Has(4); }
  std::string_view AtisText() const { return fields_.From(4); }
};

// The answer to a "C?" query: the tuned frequency.
struct ComAnswer {
  static constexpr const char* kPrefix = "$CR";
  std::string_view sender, addressee;
  std::string_view frequency;  // "1xx.xxx"
};
void Write(const ComAnswer& answer, LineOut& line);

// "$PI": sender:addressee:data[:minute:second].
class PingView : public AddressedView {
 public:
  using AddressedView::AddressedView;
  std::string_view Data() const { return fields_.At(2); }
  bool Timed() const { return fields_.Has(3); }
  std::string_view Minute() const { return fields_.At(3); }
  std::string_view Second() const { return fields_.At(4); }
};

// A ping's fields: its data, and the time when it has one.
struct PingFields {
  std::string_view sender, addressee, data;
  bool timed = false;
  std::string_view minute, second;
};
// "$PI" we send: the local hour as its data, then minute and second.
struct Ping : PingFields {
  static constexpr const char* kPrefix = "$PI";
};
// "$PO": the ping's data (and its time, when it had one) sent back.
struct Pong : PingFields {
  static constexpr const char* kPrefix = "$PO";
};
void Write(const PingFields& ping, LineOut& line);

// "$PO" received: sender:addressee:hour[:minute:second], the time we sent.
class PongView : public AddressedView {
 public:
  using AddressedView::AddressedView;
  long Hour() const { return fields_.Long(2); }
  bool HasMinute() const { return fields_.Has(3); }
  long Minute() const { return fields_.Long(3); }
  long Second() const { return fields_.Long(4); }
};

// "$ER": sender:addressee:code[:...].
class ErrorView : public AddressedView {
 public:
  using AddressedView::AddressedView;
  long Code() const { return fields_.Long(2); }
};

// "$!!": sender:addressee[:reason].
class RemovalView : public AddressedView {
 public:
  using AddressedView::AddressedView;
  bool HasReason() const { return fields_.Has(2); }
  std::string_view Reason() const { return fields_.At(2); }
};

}  // namespace wire
