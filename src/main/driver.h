// The whole run, from the command line to the reports.
#pragma once

namespace vrim {

int VrimMain(int argc, char** argv);

}  // namespace vrim
