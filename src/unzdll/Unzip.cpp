// The engine's entry: one session per call, and nothing thrown past it.
#include "unzdll/Unzip.h"

#include "unzdll/Session.h"

namespace pk::unzdll::engine {

int32_t Exec(unzdll::ExtractParams* params) noexcept {
  if (!params) return 0;
  try {
    Session session(*params);
    return session.Run();
  } catch (...) {
    return 0;
  }
}

}  // namespace pk::unzdll::engine
