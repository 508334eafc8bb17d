// arrayscan: the figures array designers judge a phased array by, from the files veskan
// and vorkan write: active reflection against scan (cuts and u-v maps), embedded element
// patterns, directivity, realized gain, beamwidths, sidelobes and grating lobes, and the
// Monte-Carlo of failed elements and random excitation errors. The options are read in
// options.cpp, the inputs in inputs.cpp; each command (a file of its own, commands.hpp)
// makes them a study (scan_study.cpp) that the study layer computes into arrayscan's
// output sink (scan_sink.cpp).
#include <stdexcept>

#include "array/infinite_array.hpp"
#include "../common/command_line.hpp"
#include "commands.hpp"
#include "files/file_identity.hpp"

namespace {

// The command line's manual, handed to tools::tool_main as the usage text. It is a raw string, so
// line breaks, indentation and the backslashes of the examples are part of the text, and a closing
// parenthesis followed directly by a double quote would end it early. Ranges, defaults and option
// names are written out by hand: a change to a rule or a default of the parser has to be repeated
// here. The definitions can be tried with numbers: Yref = 1 and Yact = 3 give Gamma = -0.5 and
// VSWR = 3, and with |Gamma| = 0.5 at every port the realized gain is 0.75 D.
const char* const kUsage = R"(NAME
    arrayscan - active reflection, embedded patterns, beam figures and error studies of a
    phased array of microstrip patches

SYNOPSIS
    arrayscan reflection --array FILE [INPUTS] (--cut PHI [--theta A,B,S] | --map N [--scan-limit DEG])
              [--reference G[,B]] [--elements LIST] [--sharp SLOPE] [--csv FILE] [--svg FILE]
    arrayscan embedded   --array FILE [INPUTS] [--phi PHI] [--theta A,B,S] [--elements LIST]
              [--code N] [--csv FILE] [--svg FILE]
    arrayscan figures    --array FILE [INPUTS] [--scan THETA,PHI]... [--efficiency MODE] [--csv FILE]
    arrayscan infinite   --array FILE --model NAME [INPUTS] (--cut PHI [--theta A,B,S] | --map N [--scan-limit DEG])
              [--self radiated|programs] [--window SIGMA] [--finite] [--reference G[,B]]
              [--csv FILE] [--svg FILE]
    arrayscan montecarlo --array FILE [INPUTS] [--scan THETA,PHI] [--trials K] [--seed S]
              [--fail LIST] [--fail-share P] [--amplitude-sd DB | --amplitude-sd-relative S]
              [--phase-sd DEG]
              [--efficiency MODE] [--csv FILE] [--svg FILE]
    arrayscan band       --array FILE --model NAME [PATCH] [FREQUENCIES] [STEERING] [--scan THETA,PHI]...
              [--csv FILE] [--gain-csv FILE] [--svg FILE]
    arrayscan --help | --version

DESCRIPTION
    arrayscan reads an array definition file and either the coupling-matrix file and the
    element-current file that veskan or vorkan saved for it, or the element parameters to
    fill the matrix itself with either program's element model, and computes:

    reflection   the active reflection coefficient Gamma and VSWR of every element as the
                 beam is scanned: along a cut (theta stepped in the plane PHI), or over the
                 whole visible u-v disk on an N x N grid (worst element, centre element and
                 the average over the elements). Directions where |Gamma| rises sharply
                 (a scan blindness) are marked.
    embedded     the embedded element patterns (one element driven by a unit source, the
                 others terminated in their source loads), the average embedded pattern
                 over all elements and the isolated element pattern, on one dB scale and
                 in dBi (gain, against the power the array accepts from the source, and
                 realized gain, against the source's available power), in a great-circle
                 cut.
    figures      directivity, realized gain (from the power balance at the ports) and
                 coupled efficiency, half-power beamwidths in the two principal planes,
                 peak sidelobe level and where it is, grating lobes in visible space and
                 the scan angle at which the first one enters, for each scan direction;
                 for a coupled array also the passivity of its network and, at
                 broadside, the power its far field carries against what its network
                 accepts, with a warning when the network is not passive.
    infinite     an element of the infinite array on the lattice of the array file's
                 elements (every element excited with the scan's phase): its active
                 admittance, Gamma and VSWR, and the Floquet modes (main beam and grating
                 lobes) that propagate, along a cut or over the u-v disk with the circles
                 where grating lobes enter drawn dashed. The lattice sum of the element
                 model's mutual admittance is windowed smoothly over SIGMA wavelengths
                 (--window, default 8): error about 1e-5 away from a grating-lobe onset,
                 1e-3 at the edge of the band around it that the CSV marks (near_onset),
                 where the singular sum is smoothed. The element's self admittance is the
                 power its own currents radiate (--self radiated, the default: the
                 network is passive, |Gamma| <= 1) or the programs' closed form (--self
                 programs or --self-conductance programs). --finite adds the centre element of
                 the array file's own finite array (the matrix filled with --model) for
                 comparison. See docs/analyses.md.
    montecarlo   K trials of failed elements and random amplitude and phase errors: the
                 distribution of peak sidelobe level, realized gain, directivity and
                 coupled efficiency.
    band         the patch in ohms (a real patch on its substrate, fed against a port
                 impedance) over a band: at each frequency the reflection of the isolated
                 patch, of the centre element and of the worst element (VSWR, return loss)
                 at each scan direction, the directivity and realized gain and where the
                 beam points (with phase shifters it squints); the tables of a study
                 file's band_reflection.csv (--csv) and band_gain.csv (--gain-csv), and
                 the VSWR against frequency as a picture (--svg).

    Definitions. The excitation of a scan direction is the feeding coefficients of the
    array file with the steering phase, quantised to the states of the phase shifters
    when --bits is given, as the programs form it. The coupled currents solve
    YMUT x = excitation with the LU factors and two steps of iterative improvement,
    as the programs do. The active admittance of element m is
    YMUT(m,m)/2 + sum over j != m of YMUT(j,m) x(j)/x(m), normalised so that an isolated
    element has admittance 1 (the programs' admittance sweep); Gamma =
    (Yref - Yact)/(Yref + Yact), VSWR = (1 + |Gamma|)/(1 - |Gamma|). The reference Yref
    is by default the isolated element's self admittance YMUT(m,m)/2, so that an element
    alone is matched. Directivity integrates |E theta|^2 + |E phi|^2 over the upper
    hemisphere (theta 0 to 90 deg) by Gauss-Legendre in theta times the trapezoidal
    rule in phi, sized from the array's extent to about 1e-6. The realized gain is
    D (1 - sum|b|^2 / sum|a|^2), a the waves of the matched sources behind the ports and
    b the reflected waves, with the reference of the active reflection; the coupled
    efficiency (the programs' figure, which ignores the current phases and may exceed
    1) is reported beside it under its own name. The peak sidelobe counts every lobe but
    the main beam, grating lobes included (each lobe is the region falling away from its
    peak). A figure without a value is "none" in the text and an empty CSV field. A failed element is not driven
    but stays in place, terminated in its source load.

INPUTS
    --array FILE         array definition file (required)
    --matrix FILE        coupling-matrix file saved by veskan or vorkan; without it or
                         --model the elements are uncoupled (YMUT = 2 I)
    --currents FILE      element-current file saved with the matrix: the element pattern
    --model NAME         instead of --matrix, fill the matrix here with the element model
                         of veskan (square patches; also edge_pair) or vorkan (rectangular
                         patches; also rect_patch), from:
      --unit U             unit of the lengths: in, ft, cm or m, as a study file's
                           [element] unit (or --units 1 in., 2 ft., 3 cm, 4 m; required)
      --length L           effective patch length (required)
      --width W            effective patch width (vorkan; required there)
      --pol P              polarisation: 0 linear (default), -1 RHC, +1 LHC, 2 H-plane
      --points-per-edge N  points in the edge integrals, 1 to 5000 (default 10, as
                           arraystudy and Python; also --points)
      --ratio-db R         ratio of the currents on opposite edges, dB (default 0)
      --self-conductance S how each element's self conductance is normalised: radiated
                           (the default: the power its sampled edge currents radiate, so
                           the network is passive and agrees with the far field on
                           power) or programs (the model's closed form, as veskan and
                           vorkan; also closed_form); --power-consistent is radiated
      --permittivity E     the patches stand on a grounded dielectric slab of relative
                           permittivity E, as a study file's [substrate]: the fill adds
                           its space and surface waves (on the dense path)
      --thickness T        the slab's thickness, in --thickness-unit U: mm (default),
                           cm, m, in, mil or lambda (the operating wavelength)
      --loss-tangent L     the slab's loss tangent; the fill takes 0 for now
                         and --fnorm; the element pattern is then the model's own
    --element KIND       without --currents or --model, an ideal element: cosine (power
                         pattern cos theta, the default) or isotropic; "model" is the
                         element current model, as with --currents or --model
    --normalised-frequency F
                         operating frequency over the array file's frequency (default:
                         the matrix file's, else 1; also --fnorm)
    --phase-bits N       bits of the phase shifters, 0 to 16 (default 0: ideal phases;
                         also --bits)
    --threads N          threads to use (default: PA_THREADS, else the CPUs this process may use)
    --path P             with --model, how the coupled currents are solved, as a study file's
                         [solver] path: auto, dense (the default), structured or compressed
    --tolerance T        the compressed path's compression tolerance, 1e-7 to 0.01 (default
                         1e-5), as [solver] tolerance

OPTIONS
    --cut PHI            reflection along the plane PHI (degrees), theta from --theta
    --theta A,B,S        start, stop and step of theta in degrees (reflection default 0,80,1;
                         embedded default -90,90,1; negative theta lies at PHI + 180)
    --map N              reflection map on an N x N grid over the u-v disk (N 3..401)
    --scan-limit DEG     the scan limit of the design, degrees from broadside: a solid ring on
                         the u-v maps (reflection and infinite --map)
    --reference G[,B]    reference admittance G + jB, normalised like YMUT (isolated
                         element = 1); default: each element's YMUT(m,m)/2
    --elements LIST      element numbers, e.g. 1,12,40 (reflection: extra curves;
                         embedded: the driven elements; default the centre element)
    --sharp SLOPE        marking limit of a sharp rise of |Gamma|: per degree along a cut
                         (default 0.02), per unit of u or v on a map (default 5)
    --phi PHI            plane of the embedded pattern cut (default 0)
    --code N             polarisation output of the embedded patterns: 1 E theta, 2 E phi,
                         3 RHC, 4 LHC, 5 max. lin., 6 min. lin., 7 +45, 8 -45, 9 power
                         (default 9)
    --scan THETA,PHI     scan direction in degrees (default 0,0); figures takes several
    --efficiency MODE    coupled efficiency: tapered (default), uniform or none
    --trials K           Monte-Carlo trials (default 100)
    --seed S             seed of the random draws (default 1); trial k uses S + k
    --fail LIST          elements failed in every trial
    --fail-share P       a further share P (0..1) of the elements failed at random per trial
    --amplitude-sd DB    standard deviation of the amplitude errors, dB
    --amplitude-sd-relative S
                         the same as the standard deviation of the amplitude ratio
                         (0.1: 10%); one of the two
    --phase-sd DEG       standard deviation of the phase errors, degrees
    --csv FILE           the numbers as comma-separated values ('-': standard output,
                         the summary then going to standard error): arraystudy's
                         tables, '#' lines first (reflection: active_reflection, or
                         for a map active_reflection_summary then u, v, sharp_rise;
                         embedded: embedded_patterns; figures: beam_figures;
                         montecarlo: monte_carlo_trials; infinite: infinite_array,
                         then finite_centre_abs_gamma with --finite)
    --svg FILE           the picture (reflection: curves or three maps; embedded: the
                         patterns; montecarlo: the distributions)

PATCH (band; a study file's [element.patch])
    --eps-r E            substrate relative permittivity (default 2.2)
    --height-mm H        substrate height (default 1.588)
    --tan-delta T        loss tangent (default 0)
    --conductivity S     conductors' conductivity, S/m (default: perfect)
    --design-ghz F       the patch designed for a resonance at F; or
    --width-mm W --length-mm L   its own width (radiating edges) and length
    --feed inset|probe   (default inset)   --feed-mm D   from the radiating edge (default 0)
    --probe-radius-mm A  (default 0.25)    --port-ohm Z0 every port's impedance (default 50)
FREQUENCIES (band; a study file's [frequency])
    --ghz LIST           frequencies, GHz, rising; or
    --start-ghz A --stop-ghz B --frequency-points N
    --anchors N          fills the coupling is interpolated between (default 0: as the
                         band's width needs)
STEERING (band; a study file's [steering])
    --steering true_time_delay|phase_shifters   (default true_time_delay)
    --steering-design-ghz F   the phase shifters' design frequency (default: the
                         operating frequency)

EXAMPLES
    Active reflection of the saved 8 x 8 array over the u-v disk, as CSV and a picture:
        arrayscan reflection --array array8x8.znt --matrix array8x8.mat \
            --currents array8x8.cur --map 61 --csv refl.csv --svg refl.svg
    Along the E-plane, with elements 1 and 28 drawn:
        arrayscan reflection --array array8x8.znt --matrix array8x8.mat --cut 0 \
            --theta 0,85,1 --elements 1,28 --svg cut.svg
    Embedded pattern of a corner and the centre element:
        arrayscan embedded --array array8x8.znt --matrix array8x8.mat \
            --currents array8x8.cur --elements 1,28 --svg embedded.svg
    The same map with the matrix filled here by vorkan's model, 4-bit phase shifters:
        arrayscan reflection --array array8x8.znt --model vorkan --units 3 \
            --length 1.2 --width 1.5 --points 10 --fnorm 1 --bits 4 --map 61
    Figures at broadside and at 30 degrees:
        arrayscan figures --array array8x8.znt --matrix array8x8.mat \
            --currents array8x8.cur --scan 0,0 --scan 30,0
    200 trials with 5% of the elements failed and 0.5 dB, 5 degree errors:
        arrayscan montecarlo --array array8x8.znt --matrix array8x8.mat \
            --currents array8x8.cur --trials 200 --fail-share 0.05 \
            --amplitude-sd 0.5 --phase-sd 5 --csv trials.csv

EXIT STATUS
    0 done, 1 an input file refused or unreadable, 2 a wrong command line.
)";

}  // namespace

// Does no work of its own: the process returns what tools::tool_main returns for the function
// handed to it. The order inside that function matters. The options are parsed and checked against
// each other, the files are entered, the array's header is read, and then the chosen command runs,
// so that cheap refusals come before the long computation.
int main(int argc, char** argv) {
  // The function captures nothing and gets the arguments by reference, since parsing uses them up.
  // Its return type is deduced from the return statements below, so the commands must all return
  // the same type; one that returned another would not compile. Failures leave it as exceptions,
  // not as return values.
  return tools::tool_main("arrayscan", kUsage, argc, argv, [](tools::Arguments& args) {
    using namespace scan_tool;
    // Reads the command and all its options, or throws on the first thing it refuses. This stands
    // first because the file names used below come from it, and outside the try because its
    // refusals are already tools::UsageError and need no translation. The result is const:
    // defaults that depend on the command, such as the broadside scan direction, are already
    // filled in, and nothing later changes what was asked.
    const Options o = parse(args);
    // No output may take the place of an input or of the other output.
    files::RunFileSet run_files;
    // The array file is entered without a test for an empty name because parse has refused a
    // command line without --array. The inputs go in ahead of the outputs, so that by the time an
    // output is entered the set knows the files it must not replace.
    run_files.note_input("the array file", o.array);
    // An empty name means that the option was not given, and is kept out of the set. With --model
    // this name is empty, as parse refuses --matrix beside it.
    if (!o.matrix.empty()) run_files.note_input("the coupling-matrix file", o.matrix);
    // Tested separately from the matrix because either file may be given without the other. Like
    // the matrix, it is ruled out by --model, whose own element pattern takes its place.
    if (!o.currents.empty()) run_files.note_input("the element-current file", o.currents);
    // An empty name is an option not given and '-' is standard output; neither is a file that
    // could overwrite something, so neither is entered. Entering the name now, before the array is
    // read, means that a command line such as --array a.znt --csv a.znt is refused while the array
    // file is still intact and before any time is spent on computing.
    if (!o.csv.empty() && o.csv != "-") run_files.take_output("the CSV file", o.csv);
    // Entered after the CSV file, so --csv out.txt --svg out.txt is a clash between two outputs
    // even though no input is involved. A command that gains another output file needs a line like
    // this one, or its name goes unchecked.
    if (!o.svg.empty() && o.svg != "-") run_files.take_output("the SVG file", o.svg);
    // The band's second table is a file beside that of --csv, so it needs a name of its own;
    // giving both options the same file name would let one table replace the other.
    if (!o.gain_csv.empty() && o.gain_csv != "-") run_files.take_output("the gain CSV file", o.gain_csv);
    // Reads the header only after the file names have been accepted, and before a command is
    // chosen, so a command can rely on element numbers and a frequency that were held against the
    // array. It stands outside the try: whatever it throws reaches tools::tool_main as it is, with
    // no change of type by the handlers below.
    const Inputs in = load(o);
    // The try covers the commands alone. Its handlers only change the type of an exception,
    // because the manual promises different exit statuses for the two kinds of failure: 1 for an
    // input file that is refused, 2 for a wrong command line. An exception of a type not named
    // below passes through unchanged.
    try {
      // The command is compared by its text, and each branch returns at once, so one command runs
      // per call. All of them get the same options and the same header data, and the value they
      // return becomes the result of the whole function.
      if (o.command == "reflection") return reflection(o, in);
      if (o.command == "embedded") return embedded(o, in);
      if (o.command == "figures") return figures(o, in);
      // By this point the options include an element model: parse refuses this command without
      // --model, since there is no matrix file to take the coupling of an unbounded lattice from.
      if (o.command == "infinite") return infinite(o, in);
      // Here parse has also made sure of a patch and at least one frequency, and has turned a
      // range given by start, stop and number of points into the same list that --ghz fills.
      if (o.command == "band") return band(o, in);
      // The last command needs no test: parse accepts six names and five were handled above, so
      // only montecarlo is left. A new name added to parse without a branch here would therefore
      // run the Monte-Carlo instead of failing.
      return montecarlo(o, in);
    } catch (const array::NotAPlanarLattice& e) {
      // Handlers are tried in the order written, so this one stands ahead of the general one,
      // which would take the exception first if its type derives from std::invalid_argument. The
      // file's name is put before the reason, because the reason alone does not say which file has
      // elements that form no planar lattice: the user reads 'a.znt': and then the sentence.
      throw tools::InputError("'" + o.array + "': " + e.what());  // the array refused, not the command line
    } catch (const std::invalid_argument& e) {
      // A std::invalid_argument that comes out of a command is taken as the refusal of a value the
      // user chose, and keeps its message. That covers the standard library's own throws as well,
      // for example std::stoi on text without a number, so code under the commands that reports
      // trouble with a file's contents should use another type to keep the exit status right.
      throw tools::UsageError(e.what());
    }
  });
}
