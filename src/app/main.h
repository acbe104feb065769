// The front ends' entry point.
#pragma once

namespace zib::app {
int main(int argc, char** argv);
}
