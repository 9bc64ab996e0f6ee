#!/usr/bin/env python3
"""velmora from Python on the bundled droplet (examples/droplet): run it, analyse its peaks again from
memory, plot the frames, and fit the evaporation law radius^2 = a0^2 - K t.

The synthetic example has no clock of its own; this script takes one frame every FRAME_INTERVAL
seconds, so that the time of frame f is t = f * FRAME_INTERVAL. K then comes out in nm^2/s (the
radius is in nm, as the peak list's wavelengths are).

    python3 examples/python/droplet.py [OUTPUT_FOLDER]

writes droplet-summary.png, droplet-frame1.png and droplet-evaporation.png to OUTPUT_FOLDER (by
default the folder of this script, wherever it is started from) and prints the fit. Nothing is
written into examples/droplet.
"""

import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

import velmora  # noqa: E402
import velmora.plot  # noqa: E402

FRAME_INTERVAL = 0.5  # seconds from one frame to the next (an assumption: the example has no clock)
HERE = Path(__file__).resolve().parent
EXAMPLE = HERE.parent / "droplet"


def main(output=HERE):
    output = Path(output)
    output.mkdir(parents=True, exist_ok=True)

    # The run of examples/droplet/parameters.in, in memory (write=True would also write the
    # results files there, as the velmora command does).
    results = velmora.run(EXAMPLE)
    print(results)
    velmora.plot.summary(results, filename=output / "droplet-summary.png")
    velmora.plot.residuals(results, 1, filename=output / "droplet-frame1.png")

    # The same analysis from peaks in memory, with the settings as keyword arguments under the key
    # names of velmora.toml (the values of the example's parameter files; velmora.keywords() lists
    # every key). The parameter files' reference wavelength 625 is a wavelength in the medium (air,
    # 1.00027): as a vacuum wavelength it is 625 * 1.00027, written as velmora convert writes it.
    peaks = pd.read_csv(EXAMPLE / "peaks.txt", sep=r"\s+", names=["frame", "wavelength"])
    again = velmora.analyse(
        peaks,
        radius_min=4900, radius_max=5100, radius_step=2,
        ri_min=1.323, ri_max=1.343, ri_step=0.0009,
        dispersion_min=0, dispersion_max=16, dispersion_step=2,
        mode_order_min=1, mode_order_max=2,
        ri_degree=1, reference_vacuum_wavelength=625.16874999999993,
        medium_ri=1.00027,
    )
    print("from memory, the same radii:", again.frames["radius"].equals(results.frames["radius"]))

    # The evaporation law from the frames with a valid result.
    ok = results.ok
    time = ok["frame"].to_numpy() * FRAME_INTERVAL
    square = ok["radius"].to_numpy() ** 2
    (slope, intercept), covariance = np.polyfit(time, square, 1, cov=True)
    rate, rate_sd = -slope, np.sqrt(covariance[0, 0])
    print(f"radius^2 = a0^2 - K t with t = frame * {FRAME_INTERVAL} s:")
    print(f"  a0 = {np.sqrt(intercept):.3f} nm, K = {rate:.1f} +- {rate_sd:.1f} nm^2/s")
    print(f"pictures in {output}")

    figure, ax = plt.subplots(figsize=(6.5, 4), constrained_layout=True)
    ax.plot(time, square / 1e6, "o", ms=4, label="fitted radius$^2$")
    ax.plot(time, (intercept + slope * time) / 1e6, "-", label=f"$a_0^2 - Kt$, K = {rate:.0f} nm$^2$/s")
    ax.set_xlabel(f"time (s), frame x {FRAME_INTERVAL} s")
    ax.set_ylabel("radius$^2$ (µm$^2$)")
    ax.legend()
    ax.grid(True, alpha=0.3)
    figure.savefig(output / "droplet-evaporation.png", dpi=120)
    return rate


if __name__ == "__main__":
    main(*sys.argv[1:2])
