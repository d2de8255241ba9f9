#!/bin/sh
# Remakes the metafile test corpus in tests/data/metafiles/corpus from the SVG
# drawings there: each drawing written as EMF and WMF by two programs that
# Debian packages (an office suite and a vector drawing program, both run
# headless), and drawn to PNG by the drawing program's SVG renderer as the
# reference. Needs: apt-get install inkscape libreoffice-draw-nogui
# Not part of the build: the outputs are committed.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
dir="$here/tests/data/metafiles/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/lo"
cd "$dir"
rm -f ./*.emf ./*.wmf ./*.png
for fmt in emf wmf; do
    soffice --headless --convert-to "$fmt" --outdir "$work/lo" ./*.svg >/dev/null 2>&1
done
for svg in ./*.svg; do
    b=$(basename "$svg" .svg)
    for fmt in emf wmf; do
        cp "$work/lo/$b.$fmt" "lo_${b}_$fmt.$fmt"
        inkscape "$svg" --export-type="$fmt" --export-filename="ink_${b}_$fmt.$fmt" >/dev/null 2>&1
    done
    inkscape "$svg" --export-type=png --export-filename="$b.png" --export-background=white \
        --export-background-opacity=1 --export-width=200 --export-height=150 >/dev/null 2>&1
done
# The drawing program writes a gradient as one flat colour: nothing to compare.
rm -f ink_gradient_*
