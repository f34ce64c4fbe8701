"""Writes the tiny stand-in four-stem networks of the live separator tests and
benchmark into the folder given as the only argument.

Every model takes "audio" float [1, 2, T]:

- Demucs.onnx: stem s = (s + 1) x audio, four stems, output "stems".
- renamed.onnx: the same with its output called "sources".
- short.onnx: three stems only, so the output is too small.
- double.onnx: a float64 output.
- junk.onnx: bytes that are not a model.
"""
import os
import sys

import onnx
from onnx import TensorProto, helper


def gain_model(folder, name, stems=4, out="stems", elem=TensorProto.FLOAT):
    inits = [
        helper.make_tensor("axis1", TensorProto.INT64, [1], [1]),
        helper.make_tensor("stem_shape", TensorProto.INT64, [4], [1, stems, 1, 1]),
        helper.make_tensor("gains", TensorProto.FLOAT, [1, stems, 1, 1], [s + 1.0 for s in range(stems)]),
    ]
    scaled = out if elem == TensorProto.FLOAT else "float_stems"
    nodes = [
        helper.make_node("Unsqueeze", ["audio", "axis1"], ["one_stem"]),
        helper.make_node("Expand", ["one_stem", "stem_shape"], ["all_stems"]),
        helper.make_node("Mul", ["all_stems", "gains"], [scaled]),
    ]
    if elem != TensorProto.FLOAT:
        nodes.append(helper.make_node("Cast", [scaled], [out], to=elem))
    graph = helper.make_graph(
        nodes,
        name,
        [helper.make_tensor_value_info("audio", TensorProto.FLOAT, [1, 2, "T"])],
        [helper.make_tensor_value_info(out, elem, [1, stems, 2, "T"])],
        inits,
    )
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(folder, name))


if __name__ == "__main__":
    out = sys.argv[1]
    gain_model(out, "Demucs.onnx")
    gain_model(out, "renamed.onnx", out="sources")
    gain_model(out, "short.onnx", stems=3)
    gain_model(out, "double.onnx", elem=TensorProto.DOUBLE)
    with open(os.path.join(out, "junk.onnx"), "wb") as junk:
        junk.write(b"\x08\x07not an onnx model at all" * 8)
