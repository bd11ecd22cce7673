/*
 * Passes the command line to VrimMain and returns its exit status.
 */
#include "main/driver.h"

int main(int argc, char** argv) {
  return vrim::VrimMain(argc, argv);
}
