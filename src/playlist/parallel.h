#pragma once

#include <QThread>
#include <algorithm>
#include <thread>
#include <vector>

// How many parts to cut `items` pieces of work into so that each part is worth a thread of its
// own: at least `perPart` items each, and no more parts than the machine has cores (at most 4: beyond that the threads mostly wait on one another for fresh memory).
inline int PartsFor(qsizetype items, qsizetype perPart)
{
    const qsizetype byWork = items / std::max<qsizetype>(perPart, 1);
    const int cores = std::clamp(QThread::idealThreadCount(), 1, 4);
    return int(std::clamp<qsizetype>(byWork, 1, cores));
}

// Runs work(0) .. work(parts - 1) at once, the first on the calling thread, and returns when all
// are done. The parts must touch nothing in common but what they only read.
template <typename Work>
void RunInParallel(int parts, const Work &work)
{
    std::vector<std::thread> others;
    others.reserve(size_t(std::max(parts - 1, 0)));
    for (int part = 1; part < parts; ++part)
        others.emplace_back([&work, part] { work(part); });
    work(0);
    for (std::thread &other : others)
        other.join();
}
