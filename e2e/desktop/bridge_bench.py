"""Measures the command bridge of the real program under Xvfb (not a test):
round trip of a small call, and throughput of read_bytes / write_bytes on a
100 MB file, beside a plain read of the same file by this script.

    xvfb-run -a python3 e2e/desktop/bridge_bench.py
"""
import os
import time

from webdriver import KorvuSession

SIZE = 100 * 1024 * 1024


def main():
    with KorvuSession() as k:
        k.wait_for("return document.readyState === 'complete'")
        big = os.path.join(k.home, "big.bin")
        with open(big, "wb") as f:
            f.write(os.urandom(SIZE))
        t = time.perf_counter()
        with open(big, "rb") as f:
            f.read()
        direct = SIZE / (time.perf_counter() - t) / 1e6

        small = k.run_async("""
            const n = 1000, t0 = performance.now();
            for (let i = 0; i < n; i++) await korvuHost.invoke('exists', {path: args[0]});
            return (performance.now() - t0) / n;
        """, k.home)["ok"]
        reads = k.run_async("""
            const times = [];
            let bytes;
            for (let i = 0; i < 5; i++) {
              const t0 = performance.now();
              bytes = await korvuHost.invoke('read_bytes', {path: args[0]});
              times.push(performance.now() - t0);
            }
            const t0 = performance.now();
            await korvuHost.invokeRaw('write_bytes', bytes, {path: encodeURIComponent(args[0] + '.copy')});
            return {times, write: performance.now() - t0, length: bytes.length};
        """, big, timeout=300)["ok"]
        assert reads["length"] == SIZE
        best = min(reads["times"]) / 1000
        print(f"small call (exists) round trip: {small:.3f} ms (mean of 1000)")
        print(f"read_bytes 100 MiB: best {best * 1000:.0f} ms = {SIZE / best / 1e6:.0f} MB/s "
              f"(runs: {', '.join(f'{x:.0f}' for x in reads['times'])} ms)")
        print(f"write_bytes 100 MiB: {reads['write']:.0f} ms = {SIZE / (reads['write'] / 1000) / 1e6:.0f} MB/s")
        print(f"plain read of the same file by Python: {direct:.0f} MB/s "
              f"(bridge read_bytes = {SIZE / best / 1e6 / direct:.2f}x of it)")


if __name__ == "__main__":
    main()
