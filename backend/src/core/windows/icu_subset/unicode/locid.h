// ICU's root locale, the only one the backend names (see uchar.h beside this file).
#pragma once

namespace icu {

class Locale {
public:
  static const Locale& getRoot() {
    static const Locale root;
    return root;
  }
};

} // namespace icu
