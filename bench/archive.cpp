// Archive throughput: an object list of one million small storable objects written to
// and read from a memory file, against Qt's QDataStream writing and reading the same
// records (int32 id, int32 flags, double x, double y, little-endian as ours) into a
// QByteArray, in the same run. Reading makes the same objects on both sides and appends
// them to an object list; deleting them is not timed on either side. Counters as
// PeerTiming.h says (wall times, medians, ratio archive / QDataStream, one thread); a
// plain copy of the archive's bytes into a fresh block (memory bandwidth) as a second
// peer (vs_memcpy).

#include "platform/core/tests/ArchiveBenchItems.h"

#include "bench/PeerTiming.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace {

constexpr int kObjectCount = 1000000;

std::vector<BYTE> StoreList(CObList& list) {
  CMemFile file(1 << 20);
  {
    CArchive ar(&file, CArchive::store);
    list.Serialize(ar);
    ar.Close();
  }
  const BYTE* p = file.GetData();
  return std::vector<BYTE>(p, p + file.GetLength());
}

// Seconds of one copy of the bytes into a fresh block, as the archive writes into a
// fresh memory file.
double CopySeconds(const std::vector<BYTE>& bytes) {
  return peer::WallSeconds([&] {
    auto* block = static_cast<BYTE*>(std::malloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
    std::free(block);
  });
}

// The peer's store: the count, then each object's fields.
QByteArray PeerStore(CObList& list) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out << qint32(list.GetCount());
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    const auto* item = static_cast<const CBenchItem*>(list.GetNext(pos));
    out << qint32(item->m_id) << qint32(item->m_flags) << item->m_x << item->m_y;
  }
  return bytes;
}

// The peer's load: the same objects made and appended to list.
void PeerLoad(const QByteArray& bytes, CObList& list) {
  QDataStream in(bytes);
  in.setByteOrder(QDataStream::LittleEndian);
  qint32 count = 0;
  in >> count;
  for (qint32 i = 0; i < count; ++i) {
    auto* item = new CBenchItem;
    qint32 id = 0, flags = 0;
    in >> id >> flags >> item->m_x >> item->m_y;
    item->m_id = id;
    item->m_flags = flags;
    list.AddTail(item);
  }
}

// glibc merges small freed chunks only when a larger request comes: one such
// request right after deleting a million objects keeps the merging with the
// deletion, outside the timed loading that follows.
void SettleFreedMemory() {
  void* p = std::malloc(4096);
  benchmark::DoNotOptimize(p);
  std::free(p);
}

void Report(benchmark::State& state, size_t bytes, const peer::Timings& timings, const peer::Timings& copies) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["objects/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kObjectCount,
                                                   benchmark::Counter::kIsRate);
  timings.Report(state, kObjectCount);
  copies.ReportSecond(state, "memcpy", &timings);
}

// Freed memory stays with the process (blocks up to 32 MB come from the heap, which is
// never trimmed), so every timed store writes into memory the process already holds,
// as a program saving its document again does. The first touch of a fresh page costs
// tens of microseconds on a loaded virtual machine, more than the store's own work;
// with freshHeap every free page is given back before each store of either side, and
// the store faults in all the memory it uses, as the first save in a new process does.
void StoreRepeatedly(benchmark::State& state, bool freshHeap) {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  CObList list;
  FillBenchList(list, kObjectCount);
  const std::vector<BYTE> golden = StoreList(list);
  peer::Timings timings, copies;
  for (auto _ : state) {
    if (freshHeap) malloc_trim(0);
    timings.TimeKorvel([&] {
      CMemFile file(1 << 20);
      CArchive ar(&file, CArchive::store);
      list.Serialize(ar);
      ar.Close();
      benchmark::DoNotOptimize(file.GetData());
    });
    if (freshHeap) malloc_trim(0);
    timings.TimePeer([&] {
      const QByteArray bytes = PeerStore(list);
      benchmark::DoNotOptimize(bytes.constData());
    });
    if (freshHeap) malloc_trim(0);
    copies.Peer(CopySeconds(golden));
  }
  Report(state, golden.size(), timings, copies);
  DeleteBenchList(list);
}

void BM_ArchiveWriteObList(benchmark::State& state) { StoreRepeatedly(state, false); }
BENCHMARK(BM_ArchiveWriteObList)->Unit(benchmark::kMillisecond);

void BM_ArchiveWriteObListFreshHeap(benchmark::State& state) { StoreRepeatedly(state, true); }
BENCHMARK(BM_ArchiveWriteObListFreshHeap)->Unit(benchmark::kMillisecond);

void BM_ArchiveReadObList(benchmark::State& state) {
  CObList source;
  FillBenchList(source, kObjectCount);
  std::vector<BYTE> bytes = StoreList(source);
  const QByteArray peerBytes = PeerStore(source);
  DeleteBenchList(source);
  SettleFreedMemory();
  peer::Timings timings, copies;
  for (auto _ : state) {
    CObList loaded;
    timings.TimeKorvel([&] {
      CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
      CArchive ar(&file, CArchive::load);
      loaded.Serialize(ar);
    });
    state.PauseTiming();
    DeleteBenchList(loaded);
    SettleFreedMemory();
    CObList peerLoaded;
    timings.TimePeer([&] { PeerLoad(peerBytes, peerLoaded); });
    if (peerLoaded.GetCount() != kObjectCount) state.SkipWithError("peer read a different count");
    DeleteBenchList(peerLoaded);
    SettleFreedMemory();
    copies.Peer(CopySeconds(bytes));
    state.ResumeTiming();
  }
  Report(state, bytes.size(), timings, copies);
}
BENCHMARK(BM_ArchiveReadObList)->Unit(benchmark::kMillisecond);

}  // namespace
