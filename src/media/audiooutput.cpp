#include "media/audiooutput.h"

#include "media/fluidoutput.h"
#include "media/pulseoutput.h"

#include <algorithm>
#include <thread>

namespace {

void silence(float *left, float *right, int step, int frames)
{
    for (int i = 0; i < frames; ++i)
        left[i * step] = right[i * step] = 0.f;
}

std::atomic<int> g_running{0};

// PulseAudio first; FluidSynth's drivers for the machines without it. Each is tried on the
// output's thread, the next only once the last has said no.
class SystemOutput : public Output
{
public:
    SystemOutput()
    {
        m_candidates.push_back(std::make_unique<PulseOutput>());
        for (const char *driver : {"alsa", "sdl2", "oss"})
            m_candidates.push_back(std::make_unique<FluidOutput>(driver));
    }

    bool open(OutputFeed &feed) override
    {
        for (const std::unique_ptr<Output> &candidate : m_candidates) {
            if (feed.quitRequested())
                return false;
            m_current.store(candidate.get());
            if (feed.quitRequested()) // a wake() that came before m_current: look again
                return false;
            if (candidate->open(feed))
                return true;
            candidate->close();
        }
        m_current.store(nullptr);
        return false;
    }
    void run(OutputFeed &feed) override
    {
        if (Output *current = m_current.load())
            current->run(feed);
    }
    void close() override
    {
        if (Output *current = m_current.load())
            current->close();
    }
    void wake() override
    {
        if (Output *current = m_current.load())
            current->wake();
    }
    bool fadesWhatIsHeard() const override
    {
        const Output *current = m_current.load();
        return current && current->fadesWhatIsHeard();
    }
    int deadAfterMs() const override { return m_candidates.front()->deadAfterMs(); }
    int openTimeoutMs() const override { return m_candidates.front()->openTimeoutMs(); }

private:
    std::vector<std::unique_ptr<Output>> m_candidates; // made at once, kept as long as this
    std::atomic<Output *> m_current{nullptr};
};

} // namespace

OutputFeed::OutputFeed(Transport &transport, Listener listener)
    : m_transport(&transport), m_listener(std::move(listener))
{
}

Transport::Rendered OutputFeed::render(float *left, float *right, int step, int frames)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_transport) {
        silence(left, right, step, frames);
        return {};
    }
    return m_transport->render(left, right, step, frames, false);
}

Transport::State OutputFeed::state() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_transport ? m_transport->state() : Transport::State::Stopped;
}

quint64 OutputFeed::cuts() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_transport ? m_transport->cuts() : 0;
}

void OutputFeed::tell(Event event)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_listener)
        m_listener(event);
}

void OutputFeed::setFadesAtOutput(bool atOutput)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_transport)
        m_transport->setFadesAtOutput(atOutput);
}

void OutputFeed::letGo()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The next output (the manual one of a test, say) may not fade at all.
    if (m_transport)
        m_transport->setFadesAtOutput(false);
    m_transport = nullptr;
    m_listener = nullptr;
}

OutputThread::OutputThread(std::shared_ptr<Output> output, std::shared_ptr<OutputFeed> feed)
    : m_output(std::move(output)), m_feed(std::move(feed))
{
}

OutputThread::~OutputThread() { abandon(); }

std::shared_ptr<OutputThread> OutputThread::start(std::shared_ptr<Output> output,
                                                  Transport &transport,
                                                  OutputFeed::Listener listener)
{
    auto feed = std::make_shared<OutputFeed>(transport, std::move(listener));
    std::shared_ptr<OutputThread> handle(new OutputThread(output, feed));
    g_running.fetch_add(1);
    // Detached: nobody ever waits for it. It keeps the output and the feed alive until it
    // has closed the output, however long a device takes to let go.
    std::thread([output, feed]() mutable {
        if (output->open(*feed)) {
            feed->setFadesAtOutput(output->fadesWhatIsHeard());
            feed->tell(OutputFeed::Event::Opened);
            output->run(*feed);
            feed->tell(OutputFeed::Event::Ended);
        } else {
            feed->tell(OutputFeed::Event::Failed);
        }
        output->close();
        // Let go of them before the count drops, so that a thread counted as gone holds no
        // output any more (the last reference is often this one).
        output.reset();
        feed.reset();
        g_running.fetch_sub(1);
    }).detach();
    return handle;
}

void OutputThread::wake()
{
    if (!m_abandoned)
        m_output->wake();
}

void OutputThread::abandon()
{
    if (m_abandoned)
        return;
    m_abandoned = true;
    m_feed->letGo();
    m_feed->requestQuit();
    m_output->wake();
}

int OutputThread::running() { return g_running.load(); }

std::shared_ptr<Output> makeSystemOutput() { return std::make_shared<SystemOutput>(); }
