"""Writing a generated data set as a velmora run folder: the two parameter files, the noisy peak
list, the exact peaks with their modes and the truth of every frame. Shared by
make_calibration_set.py and make_confidence_set.py."""

import os

import mpmath as mp


def parameters_in(ranges, orders, k, lambda0, medium):
    """parameters.in for peaks.txt with results base name "run": ranges is (radius, RI, m1), each
    (min, max, step) as text."""
    radius, ri, dispersion = ranges
    return "\n".join([
        "velmora run parameters (the two first lines are captions)",
        "Peak-list file, then the base name of the results files:",
        "peaks.txt",
        "run",
        "Frames: first, final (-1: the last frame of the peak list), step",
        "1, -1, 1",
        "Search ranges, each as minimum, maximum, step",
        "(radius in the length unit of the wavelengths; RI of the sphere; dispersion term m1)",
        f"{radius[0]}, {radius[1]}, {radius[2]}         radius (nm)",
        f"{ri[0]}, {ri[1]}, {ri[2]}   refractive index of the sphere",
        f"{dispersion[0]}, {dispersion[1]}, {dispersion[2]}              dispersion m1 (search: the linear slope)",
        "Range of mode orders l (1..100): minimum, maximum",
        f"{orders[0]}, {orders[1]}",
        "Degree k of the RI function, then the reference wavelength (-1: each frame's mean; 0: none)",
        f"{k}",
        f"{lambda0}",
        "Medium: degree ks of its RI polynomial ms0 + ms1*v + ..., then the ks+1 coefficients",
        "(v is the vacuum wavenumber 1/wavelength)",
        f"{len(medium) - 1}",
        ", ".join(medium),
        "Read advanced.in? (1: yes, anything else: no)",
        "-",
        "1",
        "",
    ])


def advanced_in(fcau):
    return "\n".join([
        "velmora advanced settings (read when the last value of parameters.in is 1)",
        "The first five lines are captions.",
        "Reduced search: switch (1: on), then the relative half-widths of the",
        "narrowed radius and RI ranges",
        "-",
        "0",
        "0.01",
        "0.01",
        "RI function form (1: Cauchy form m0 + m1*v^2 + ...; anything else: m0 + m1*(v-v0) + ...)",
        "-",
        f"{fcau}",
        "Mode-table file mode-table.dat (0: build the table, 1: build and store it, 2: load it),",
        "then the shorter and the longer wavelength of the stored table's range",
        "0, 550, 650",
        "Mode assignments given in the peak list (1: yes, 0: no)",
        "-",
        "0",
        "Simple grid search without least-squares fit (1: yes)",
        "-",
        "0",
        "",
    ])


def write_set(folder, parameters, advanced, frames, truth_heading, exact_every=1):
    """frames: list of (truth values, [(exact wavelength, n, l, t, noisy wavelength), ...]),
    numbered from 1 in order; the exact peaks are written for frames 1, 1 + exact_every, ... only
    (the frames between them repeat the same sphere)."""
    os.makedirs(folder, exist_ok=True)
    exact, noisy, truth = [], [], [truth_heading + "\n"]
    for number, (values, rows) in enumerate(frames, start=1):
        truth.append("\t".join([str(number)] + [mp.nstr(v, 17) for v in values]) + "\n")
        for lam, n, l, t, observed in rows:
            if (number - 1) % exact_every == 0:
                exact.append(f"{number}\t{mp.nstr(lam, 17, min_fixed=-1, max_fixed=4)}\t{n}\t{l}\t{t}\n")
            noisy.append(f"{number}\t{observed:.6f}\n")
    files = {"parameters.in": parameters, "advanced.in": advanced, "peaks.txt": "".join(noisy),
             "peaks-exact.txt": "".join(exact), "truth.txt": "".join(truth)}
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
