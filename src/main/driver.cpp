#include "main/driver.h"

#include "main/options.h"

namespace vrim {

int VrimMain(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return 0;
}

}  // namespace vrim
