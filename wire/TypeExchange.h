// The aircraft type exchange between pilots: "#CV", or "#SB" where the
// server relays only that, with the same fields either way:
//   sender:addressee:PIR                       asks for the type
//   sender:addressee:PI:X:0:engine:type        the answer
//   sender:addressee:VIR / VI:31               the voice capability
#pragma once

#include <string_view>

#include "wire/Fields.h"
#include "wire/Line.h"

namespace wire {

class TypeExchangeView {
 public:
  explicit TypeExchangeView(std::string_view body) : fields_(body) {}
  std::string_view Sender() const { return fields_.At(0); }
  std::string_view Addressee() const { return fields_.At(1); }
  std::string_view Kind() const { return fields_.At(2); }
  // Of a "PI" answer: two fixed fields, then the engine digit and the type.
  void Fixed() const {
    fields_.At(3);
    fields_.At(4);
  }
  std::string_view Engine() const { return fields_.At(5); }
  std::string_view Type() const { return fields_.At(6); }

 private:
  Fields fields_;
};

// The lines sent; `prefix` is "#CV" or "#SB", as the connection speaks.
struct TypeRequest {
  const char* prefix;
  std::string_view sender, addressee;
};
void Write(const TypeRequest& request, LineOut& line);

struct TypeAnswer {
  const char* prefix;
  std::string_view sender, addressee;
  std::string_view engine, type;
};
void Write(const TypeAnswer& answer, LineOut& line);

struct VoiceAnswer {
  const char* prefix;
  std::string_view sender, addressee;
};
void Write(const VoiceAnswer& answer, LineOut& line);

}  // namespace wire
