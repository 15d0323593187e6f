// Panel paint time, and the window thread's responsiveness while another thread floods the displays.
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>

#include "panel/trainer_view.h"
#include "platform/document.h"
#include "platform/qt/view_host.h"

namespace
{

// A view on a document, shown by a host of the given size, with every digit and LED lit.
struct CPanelFixture
{
    CDocument document;
    CVekTrainerView view;
    CViewHost host{&view};

    CPanelFixture(int width, int height)
    {
        document.AddView(&view);
        host.SetWindowPos(0, 0, width, height);
        view.WriteCommand(0x90);
        for (int i = 0; i < 8; ++i)
            view.WriteData(0xFF, nullptr);
        for (int i = 0; i < 6; ++i)
            view.WriteUserDisplay(i, 0x08);
        view.WriteBinIO(0xA5, nullptr);
    }
};

void PanelFullPaint(benchmark::State& state)
{
    CPanelFixture fixture(1200, 800);
    QImage image(fixture.host.size(), QImage::Format_RGB32);
    for (auto _ : state)
    {
        QPainter painter(&image);
        CViewHost::PaintView(&fixture.view, painter, image.size(), Qt::white);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(PanelFullPaint)->Unit(benchmark::kMillisecond);

// The firmware's worst case for the window: every display rewritten as fast as the processor can, each
// write invalidating its digit or LED. Meanwhile a third thread posts an event to the window thread every
// few milliseconds, as input arrives at any moment; the time measured runs from posting until the handler
// runs, including any paint in progress. Reported per probe: the mean as the time, and the worst case.
void PostedEventLatencyDuringDisplayFlood(benchmark::State& state)
{
    CPanelFixture fixture(1200, 800);
    fixture.host.show();
    constexpr int PROBES = 400;
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> writes{0};
    std::thread processor([&] {
        std::uint8_t n = 0;
        while (!stop.load(std::memory_order_relaxed))
        {
            fixture.view.WriteCommand(0x90);
            for (int i = 0; i < 8; ++i)
                fixture.view.WriteData(n++, &fixture.host);
            for (int i = 0; i < 6; ++i)
                fixture.view.WriteUserDisplay(i, n++);
            fixture.view.WriteBinIO(n++, &fixture.host);
            writes.fetch_add(15, std::memory_order_relaxed);
        }
    });

    std::vector<double> latencies;
    latencies.reserve(PROBES);
    for (auto _ : state)
    {
        latencies.clear();
        const int flushesBefore = fixture.host.GetFlushCount();
        const auto began = std::chrono::steady_clock::now();
        QEventLoop loop;
        std::thread user([&] {
            for (int i = 0; i < PROBES; ++i)
            {
                // 3 to 9 ms apart, so that the probes fall at every phase of the repaint cycle.
                std::this_thread::sleep_for(std::chrono::microseconds(3000 + (i * 1237) % 6000));
                const auto posted = std::chrono::steady_clock::now();
                QMetaObject::invokeMethod(
                    &fixture.host,
                    [&, posted] {
                        latencies.push_back(
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - posted).count());
                        if (latencies.size() == PROBES)
                            loop.quit();
                    },
                    Qt::QueuedConnection);
            }
        });
        loop.exec();
        user.join();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

        double sum = 0, worst = 0;
        for (double latency : latencies)
        {
            sum += latency;
            worst = std::max(worst, latency);
        }
        state.SetIterationTime(sum / PROBES);
        state.counters["worst_ms"] = worst * 1e3;
        state.counters["repaints_per_s"] = (fixture.host.GetFlushCount() - flushesBefore) / seconds;
        state.counters["writes_per_s"] = static_cast<double>(writes.exchange(0)) / seconds;
    }
    stop = true;
    processor.join();
}
BENCHMARK(PostedEventLatencyDuringDisplayFlood)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
