// qel: the headless client.
#include <cstdio>

int main() {
  std::puts("qel: headless client");
  return 0;
}
