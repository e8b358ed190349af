#pragma once
// A recording started with the program (the --record option): once the window's main
// loop runs, Record is pressed as the user would press it. A take an earlier run left
// unsaved and still waiting for its answer (the offer at start-up was cancelled) is
// never recorded over: nothing is recorded then, and `say` is told why.

#include <QString>
#include <functional>

namespace kv {

class frmMain;

void Record_When_Running(frmMain& main, std::function<void(const QString&)> say);

}  // namespace kv
