"""Writes the tiny stand-in separation models of the separator tests and
benchmark into the folder given as the only argument.

Every model takes "audio" float [1, 2, T] and, like the real network, yields
six stems of two channels, except where a model exists to break that rule:

- gain.onnx: stem s = (s + 1) x audio, so stem 0 is the identity.
- position.onnx: every value is its sample index within the segment.
- renamed.onnx: the gain model with its output called "sources".
- short.onnx: the gain model with five stems only.
- double.onnx: the gain model with a float64 output.
- junk.onnx: bytes that are not a model.
"""
import os
import sys

import onnx
from onnx import TensorProto, helper

STEMS = 6


def save(nodes, inits, output, folder, name):
    graph = helper.make_graph(
        nodes,
        name,
        [helper.make_tensor_value_info("audio", TensorProto.FLOAT, [1, 2, "T"])],
        [output],
        inits,
    )
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(folder, name))


def gain_nodes(stems, out):
    """audio [1,2,T] -> [1,1,2,T] -> [1,stems,2,T] scaled by s + 1."""
    inits = [
        helper.make_tensor("axis1", TensorProto.INT64, [1], [1]),
        helper.make_tensor("stem_shape", TensorProto.INT64, [4], [1, stems, 1, 1]),
        helper.make_tensor("gains", TensorProto.FLOAT, [1, stems, 1, 1], [s + 1.0 for s in range(stems)]),
    ]
    nodes = [
        helper.make_node("Unsqueeze", ["audio", "axis1"], ["one_stem"]),
        helper.make_node("Expand", ["one_stem", "stem_shape"], ["all_stems"]),
        helper.make_node("Mul", ["all_stems", "gains"], [out]),
    ]
    return nodes, inits


def gain_model(folder, name, stems=STEMS, out="stems", elem=TensorProto.FLOAT):
    nodes, inits = gain_nodes(stems, out if elem == TensorProto.FLOAT else "float_stems")
    if elem != TensorProto.FLOAT:
        nodes.append(helper.make_node("Cast", ["float_stems"], [out], to=elem))
    save(nodes, inits, helper.make_tensor_value_info(out, elem, [1, stems, 2, "T"]), folder, name)


def position_model(folder):
    """stems[0, s, c, l] = l, from the length of the input."""
    inits = [
        helper.make_tensor("zero", TensorProto.INT64, [], [0]),
        helper.make_tensor("one", TensorProto.INT64, [], [1]),
        helper.make_tensor("two", TensorProto.INT64, [], [2]),
        helper.make_tensor("zeros", TensorProto.FLOAT, [1, STEMS, 2, 1], [0.0] * (STEMS * 2)),
    ]
    nodes = [
        helper.make_node("Shape", ["audio"], ["shape"]),
        helper.make_node("Gather", ["shape", "two"], ["length"]),
        helper.make_node("Range", ["zero", "length", "one"], ["index"]),
        helper.make_node("Cast", ["index"], ["position"], to=TensorProto.FLOAT),
        helper.make_node("Add", ["zeros", "position"], ["stems"]),
    ]
    save(nodes, inits, helper.make_tensor_value_info("stems", TensorProto.FLOAT, [1, STEMS, 2, "T"]), folder,
         "position.onnx")


if __name__ == "__main__":
    out = sys.argv[1]
    gain_model(out, "gain.onnx")
    gain_model(out, "renamed.onnx", out="sources")
    gain_model(out, "short.onnx", stems=5)
    gain_model(out, "double.onnx", elem=TensorProto.DOUBLE)
    position_model(out)
    with open(os.path.join(out, "junk.onnx"), "wb") as junk:
        junk.write(b"\x08\x07not an onnx model at all" * 8)
