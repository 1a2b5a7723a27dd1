#!/usr/bin/env python3
"""Regenerates the SVG pictures of the client: the tool-bar and map-overlay icons under
icons/, the map markers under markers/ and the application icon app/app-icon.svg (the
window icon, and the icon of the desktop entry in every size). The build does not run this; the SVG files it
writes are kept in the repository and compiled into the program as resources.

Style: 48 x 48 line icons, 4 px round strokes in #212121 on a transparent ground, so they
read on the light-grey tool bar and over the map; markers are pins whose tip is the
bottom centre (24, 48), coloured by car state."""
import os
root=os.path.dirname(os.path.abspath(__file__))
INK='#212121'
def svg(w,h,body):
    return f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n{body}\n</svg>\n'
def line_icon(body, color=INK, width=4):
    return svg(48,48,f'<g fill="none" stroke="{color}" stroke-width="{width}" stroke-linecap="round" stroke-linejoin="round">\n{body}\n</g>')
icons={
 'Meniu': line_icon('<path d="M9 13h30M9 24h30M9 35h30"/>'),
 'Mesaj': line_icon('<path d="M8 11h32a2 2 0 0 1 2 2v18a2 2 0 0 1-2 2H22l-9 7v-7H8a2 2 0 0 1-2-2V13a2 2 0 0 1 2-2z"/><path d="M14 20h20M14 26h13"/>'),
 'Adrese': line_icon('<path d="M31 8l9 9-21 21H10v-9z"/><path d="M26 13l9 9"/><path d="M10 42h28" stroke-width="3"/>'),
 'Micsoreaza': line_icon('<circle cx="24" cy="24" r="17"/><path d="M15 24h18"/>'),
 'Localizare': line_icon('<path d="M40 8L8 22l15 3 3 15z" fill="'+INK+'"/>'),
 'Mareste': line_icon('<circle cx="24" cy="24" r="17"/><path d="M15 24h18M24 15v18"/>'),
 'Microfon': line_icon('<rect x="18" y="6" width="12" height="22" rx="6"/><path d="M11 23a13 13 0 0 0 26 0M24 36v6M17 42h14"/>'),
 'Stanga': line_icon('<path d="M40 24H10M21 12L9 24l12 12"/>'),
 'Dreapta': line_icon('<path d="M8 24h30M27 12l12 12-12 12"/>'),
 'CheckRed': line_icon('<path d="M9 25l10 10 20-22"/>', '#D32F2F', 5),
 'Radio': line_icon('<circle cx="24" cy="20" r="3" fill="'+INK+'"/><path d="M24 23l-7 19M24 23l7 19M19 36h10"/><path d="M16 12a11 11 0 0 0 0 16M32 12a11 11 0 0 1 0 16M10 7a18 18 0 0 0 0 26M38 7a18 18 0 0 1 0 26" stroke-width="3"/>'),
 'Delete': line_icon('<path d="M8 12h32M19 12V7h10v5M12 12l2 29h20l2-29M20 19v16M28 19v16"/>'),
 'CheckBlack': line_icon('<path d="M9 25l10 10 20-22"/>', INK, 5),
 'Ceas': line_icon('<circle cx="24" cy="24" r="17"/><path d="M24 13v11l8 5"/>'),
 'Radar': line_icon('<circle cx="24" cy="24" r="18"/><circle cx="24" cy="24" r="10" stroke-width="2.5"/><path d="M24 24L36 11" /><circle cx="24" cy="24" r="2.5" fill="'+INK+'"/><circle cx="32" cy="29" r="2.5" fill="#2E7D32" stroke="none"/><circle cx="15" cy="17" r="2.5" fill="#2E7D32" stroke="none"/>'),
 'Telefon': line_icon('<path d="M14 6l7 9-4 5c2 5 6 9 11 11l5-4 9 7-4 7C22 40 8 26 7 10z" fill="#2E7D32" stroke="#2E7D32" stroke-width="3"/>'),
 # Map overlays.
 'Plus': line_icon('<path d="M24 8v32M8 24h32"/>', INK, 3),
 'Tinta': line_icon('<circle cx="24" cy="24" r="13" stroke-width="3"/><path d="M24 3v12M24 33v12M3 24h12M33 24h12" stroke-width="3"/><circle cx="24" cy="24" r="2" fill="#D32F2F" stroke="none"/>'),
 'Clepsidra': line_icon('<path d="M13 6h22M13 42h22M15 6c0 10 9 12 9 18s-9 8-9 18M33 6c0 10-9 12-9 18s9 8 9 18" stroke-width="3"/><path d="M18 39c2-5 10-5 12 0z" fill="#FFA000" stroke="#FFA000" stroke-width="2"/>'),
 'Client': svg(48,48,'<path d="M24 46S9 29.5 9 18.5a15 15 0 0 1 30 0C39 29.5 24 46 24 46z" fill="#212121" stroke="#FFFFFF" stroke-width="2"/><circle cx="24" cy="14" r="4.5" fill="#FFFFFF"/><path d="M16 27c1-6 4-8 8-8s7 2 8 8z" fill="#FFFFFF"/>'),
 'UoDown': line_icon('<path d="M16 18l8-8 8 8M16 30l8 8 8-8"/>'),
 'TaxiIcon': svg(48,48,'<rect x="17" y="8" width="14" height="6" rx="1.5" fill="#212121"/><text x="24" y="12.8" font-family="sans-serif" font-size="5" font-weight="bold" fill="#FFD600" text-anchor="middle">TAXI</text><path d="M12 24l4-8h16l4 8z" fill="#FFD600" stroke="#212121" stroke-width="2" stroke-linejoin="round"/><rect x="7" y="23" width="34" height="12" rx="3" fill="#FFD600" stroke="#212121" stroke-width="2"/><circle cx="15" cy="36" r="4" fill="#212121"/><circle cx="33" cy="36" r="4" fill="#212121"/><circle cx="12" cy="28" r="2" fill="#FFFFFF"/><circle cx="36" cy="28" r="2" fill="#FFFFFF"/>'),
 'ClientIcon': svg(48,48,'<circle cx="24" cy="15" r="8" fill="#212121"/><path d="M8 42c1-11 7-16 16-16s15 5 16 16z" fill="#212121"/>'),
 'LocatieIcon': svg(48,48,'<circle cx="24" cy="24" r="20" fill="#1E88E5" fill-opacity="0.2" stroke="#1E88E5" stroke-opacity="0.5" stroke-width="1.5"/><circle cx="24" cy="24" r="9" fill="#1E88E5" stroke="#FFFFFF" stroke-width="3"/>'),
 'TAXI': svg(48,48,'<rect x="3" y="13" width="42" height="22" rx="5" fill="#FFD600" stroke="#212121" stroke-width="2.5"/><text x="24" y="29.5" font-family="sans-serif" font-size="14" font-weight="bold" fill="#212121" text-anchor="middle">TAXI</text>'),
 'Cluster': svg(48,48,'<circle cx="24" cy="24" r="22" fill="#FFC107" fill-opacity="0.35"/><circle cx="24" cy="24" r="15" fill="#FFC107" stroke="#212121" stroke-width="2"/><path d="M16 25l3-5h10l3 5z M14 24h20v6H14z" fill="#212121"/>'),
}
def stripes(offset):
    # Ten segments inside a rounded strip; the two frames light alternate segments, so
    # showing them in turn makes the strip run.
    segs=''.join(f'<rect x="{14 + i*22.4:.1f}" y="8" width="18" height="14" rx="4" fill="{"#E65100" if (i + offset) % 2 == 0 else "#FFE0B2"}"/>' for i in range(10))
    return svg(250,30,f'<rect x="1" y="1" width="248" height="28" rx="14" fill="#FFA500" stroke="#212121" stroke-width="2"/>{segs}')
icons['Progress1']=stripes(0)
icons['Progress2']=stripes(1)
for n,t in icons.items():
    open(f'{root}/icons/{n}.svg','w').write(t)

PIN='M24 47S7.5 30 7.5 19a16.5 16.5 0 0 1 33 0C40.5 30 24 47 24 47z'
def car(color):
    return (f'<path d="M16.5 17.5l3-6.5h9l3 6.5z" fill="{color}"/>'
            f'<rect x="13" y="17" width="22" height="8" rx="2.5" fill="{color}"/>'
            f'<circle cx="18" cy="25.5" r="2.6" fill="{color}"/><circle cx="30" cy="25.5" r="2.6" fill="{color}"/>')
def pin(fill, stroke, inner, sw=1.5):
    return svg(48,48,f'<path d="{PIN}" fill="{fill}" stroke="{stroke}" stroke-width="{sw}"/>{inner}')
markers={
 'CarYellow': pin('#FFD600','#5D4A00',car('#212121')),
 'CarViolet': pin('#8E24AA','#3E0F4C',car('#FFFFFF')),
 'CarRed': pin('#E53935','#6B1412',car('#FFFFFF')),
 'CarGreen': pin('#43A047','#1B4D1D',car('#FFFFFF')),
 'CarBlue': pin('#1E88E5','#0B3F6E',car('#FFFFFF')),
 'CarAssigned': pin('#D4A017','#000000',car('#000000'),3),
 'PinClient': pin('#212121','#FFFFFF','<circle cx="24" cy="19" r="6" fill="#FFFFFF"/>',2),
 'DotFavorite': svg(16,16,'<circle cx="8" cy="8" r="6.5" fill="#FF4500" stroke="#FFFFFF" stroke-width="2"/>'),
 'DotOther': svg(16,16,'<circle cx="8" cy="8" r="6.5" fill="#1E88E5" stroke="#FFFFFF" stroke-width="2"/>'),
}
for n,t in markers.items():
    open(f'{root}/markers/{n}.svg','w').write(t)

# Operator badges of the call screen: a rounded square in the operator's colour with a white
# handset (a star for the special short numbers). Plain shapes, no lettering, so they render
# the same whatever fonts the system has.
HANDSET=('<path d="M15.5 11.5c1.5-1.2 3.6-1 4.7.6l2.7 4c.9 1.4.7 3.2-.5 4.3l-1.7 1.6c1.7 3.6 4.1 6 7.7 7.7'
         'l1.6-1.7c1.1-1.2 2.9-1.4 4.3-.5l4 2.7c1.6 1.1 1.8 3.2.6 4.7l-1.9 2.3c-1.5 1.8-4 2.4-6.2 1.5'
         'C20.6 35.6 12.4 27.4 9.5 17.1c-.9-2.2-.3-4.7 1.5-6.2z" fill="#FFFFFF"/>')
STAR='<path d="M24 9l4.3 9.6 10.4 1-7.8 7 2.3 10.3L24 31.6l-9.2 5.3 2.3-10.3-7.8-7 10.4-1z" fill="#FFFFFF"/>'
def badge(color, inner):
    return svg(48,48,f'<rect x="2" y="2" width="44" height="44" rx="10" fill="{color}"/>{inner}')
operators={
 'Telekom': badge('#E20074',HANDSET),
 'Vodafone': badge('#E60000',HANDSET),
 'Orange': badge('#FF7900',HANDSET),
 'RDS': badge('#0B4EA2',HANDSET),
 'Digi': badge('#00A0DF',HANDSET),
 'Special': badge('#616161',STAR),
}
for n,t in operators.items():
    open(f'{root}/icons/{n}.svg','w').write(t)

# The application icon: a dark map pin with a taxi on a yellow rounded square, a checker band
# below. No lettering, so it reads the same at 16 px and in every font set.
def app_icon():
    checks=''.join(f'<rect x="{8 + i*8}" y="{98 + (i % 2)*8}" width="8" height="8" fill="#212121"/>' for i in range(14))
    return svg(128,128,
        '<rect x="6" y="6" width="116" height="116" rx="26" fill="#FFD600" stroke="#212121" stroke-width="4"/>'
        f'<clipPath id="c"><rect x="8" y="8" width="112" height="112" rx="24"/></clipPath><g clip-path="url(#c)">{checks}</g>'
        f'<g transform="translate(22 4) scale(1.75)"><path d="{PIN}" fill="#212121" stroke="#FFFFFF" stroke-width="1.5"/>{car("#FFD600")}</g>')
os.makedirs(f'{root}/app',exist_ok=True)
open(f'{root}/app/app-icon.svg','w').write(app_icon())
