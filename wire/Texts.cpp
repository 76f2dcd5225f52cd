#include "wire/Texts.h"

namespace wire {

void Write(const TextMessage& message, LineOut& line) {
  line.Field(message.sender);
  line.Field(message.recipient);
  line.Field(message.text);
}

void Write(const ClientQuery& query, LineOut& line) {
  line.Field(query.sender);
  line.Field(query.addressee);
  line.Field(query.query);
  if (!query.argument.empty()) line.Field(query.argument);
}

void Write(const ComAnswer& answer, LineOut& line) {
  line.Field(answer.sender);
  line.Field(answer.addressee);
  line.Field("C?");
  line.Field(answer.frequency);
}

void Write(const PingFields& pong, LineOut& line) {
  line.Field(pong.sender);
  line.Field(pong.addressee);
  line.Field(pong.data);
  if (!pong.timed) return;
  line.Field(pong.minute);
  line.Field(pong.second);
}

}  // namespace wire
