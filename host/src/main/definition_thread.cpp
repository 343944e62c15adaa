/*
 * Builds the application definition from the built-in assets on a thread created with a stack of
 * kDefinitionStackSize, then waits for it. The thread stores its result through a pointer to the
 * caller's unique_ptr, which is read only after pthread_join.
 */
#include "main/definition_thread.h"

#include <pthread.h>

#include <cstring>

namespace tessera {

namespace {

void* build(void* out) {
  pthread_setname_np(pthread_self(), "definition");
  static_cast<std::unique_ptr<AppDefinition>*>(out)->reset(new AppDefinition(build_definition(builtin_assets())));
  return nullptr;
}

std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

}  // namespace

std::unique_ptr<AppDefinition> build_on_definition_thread(std::string& error) {
  std::unique_ptr<AppDefinition> definition;
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr)) {
    error = os_error(rc);
    return nullptr;
  }
  pthread_t thread;
  int rc = pthread_attr_setstacksize(&attr, kDefinitionStackSize);
  // Creation is skipped once setting the stack size fails, so rc reports the first call that
  // failed.
  if (rc == 0) rc = pthread_create(&thread, &attr, build, &definition);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    error = os_error(rc);
    return nullptr;
  }
  pthread_join(thread, nullptr);
  return definition;
}

}  // namespace tessera
