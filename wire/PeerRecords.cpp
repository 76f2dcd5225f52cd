#include "wire/PeerRecords.h"

#include <cstring>

namespace wire {

void Write(const DPPositionMsg& message, uint8_t (&bytes)[sizeof(DPPositionMsg)]) {
  std::memcpy(bytes, &message, sizeof message);
}

bool ReadPositionMsg(const void* bytes, size_t size, DPPositionMsg* last) {
  if (!bytes || !last || size < kPositionMsgLeast || size > sizeof *last) return false;
  std::memcpy(last, bytes, size);
  return true;
}

void Write(const DPPeerData& data, uint8_t (&bytes)[sizeof(DPPeerData)]) {
  std::memcpy(bytes, &data, sizeof data);
}

DPPeerData ReadPeerData(const void* bytes, size_t size) {
  DPPeerData data{};
  if (bytes) std::memcpy(&data, bytes, size < sizeof data ? size : sizeof data);
  data.modelFile[sizeof data.modelFile - 1] = '\0';
  return data;
}

}  // namespace wire
