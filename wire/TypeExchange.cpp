#include "wire/TypeExchange.h"

namespace wire {

void Write(const TypeRequest& request, LineOut& line) {
  line.Field(request.sender);
  line.Field(request.addressee);
  line.Field("PIR");
}

void Write(const TypeAnswer& answer, LineOut& line) {
  line.Field(answer.sender);
  line.Field(answer.addressee);
  line.Field("PI");
  line.Field("X");
  line.Field("0");
  line.Field(answer.engine);
  line.Field(answer.type);
}

void Write(const VoiceAnswer& answer, LineOut& line) {
  line.Field(answer.sender);
  line.Field(answer.addressee);
  line.Field("VI");
  line.Field("31");
}

}  // namespace wire
